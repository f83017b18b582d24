#include "graphic/RectlistFormat.h"

#include "graphic/Rectlist.h"

#include "mem/MemoryAtomList.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using hx::Rect;
using hx::RectlistFormat;
using hx::mem::MemoryAtomList;

std::string rectsWire(const std::vector<Rect>& rects)
{
  MemoryAtomList out;
  RectlistFormat::serialize(rects.data(), rects.size(), out);
  std::string s;
  out.peek(s);
  return s;
}

std::vector<std::uint16_t> words(const std::string& w)
{
  std::vector<std::uint16_t> out;
  for (std::size_t i = 0; i + 1 < w.size(); i += 2)
    out.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(w[i]) | (static_cast<unsigned char>(w[i + 1]) << 8)));
  return out;
}

std::vector<Rect> rectsRead(const std::string& w, bool* complete = nullptr, unsigned* left = nullptr)
{
  MemoryAtomList in(w.data(), static_cast<unsigned>(w.size()));
  std::vector<Rect> out;
  const bool ok = RectlistFormat::deserialize(in, out);
  if (complete) *complete = ok;
  if (left) *left = in.size();
  return out;
}

// A column of rectangles each directly below the previous.
std::vector<Rect> column(int n)
{
  std::vector<Rect> out;
  for (int i = 0; i < n; ++i) out.emplace_back(0, i, 10, i + 1);
  return out;
}

TEST(RectlistFormat, WorkedExampleByteForByte)
{
  const std::vector<Rect> rects = {Rect(10, 20, 110, 30), Rect(12, 30, 100, 40), Rect(0, 100, 50, 200)};
  const std::string expected("\x02\x30\x0A\x00\x14\x00\x6E\x00\x1E\x00\x8A\xAF\x00\x00\x64\x00\x32\x00\xC8\x00", 20);
  EXPECT_EQ(rectsWire(rects), expected);
  bool complete = false;
  unsigned left = 99;
  EXPECT_EQ(rectsRead(expected, &complete, &left), rects);
  EXPECT_TRUE(complete);
  EXPECT_EQ(left, 0u);
}

TEST(RectlistFormat, EmptyList)
{
  EXPECT_EQ(rectsWire({}), std::string("\0\0", 2));
  bool complete = false;
  EXPECT_TRUE(rectsRead(std::string("\0\0", 2), &complete).empty());
  EXPECT_TRUE(complete);
}

TEST(RectlistFormat, GroupHeads)
{
  struct Case {
    int rects;
    std::vector<std::uint16_t> heads;
  } cases[] = {
      {12, {0xC000}},
      {13, {0xD000, 0x1000}},
      {24, {0xD000, 0xC000}},
  };
  for (const auto& c : cases) {
    // The first rectangle starts at top 0 = the start bottom: all short.
    const auto rects = column(c.rects);
    const std::string w = rectsWire(rects);
    const auto ws = words(w);
    std::vector<std::uint16_t> heads;
    std::size_t at = 0;
    for (int left = c.rects; at < ws.size();) {
      const unsigned n = ws[at] >= 0xD000 ? 12 : ws[at] >> 12;
      heads.push_back(static_cast<std::uint16_t>(ws[at] & 0xF000));
      EXPECT_EQ(ws[at] & 0x0FFF, (1u << n) - 1) << c.rects;
      at += 1 + n;
      left -= static_cast<int>(n);
    }
    EXPECT_EQ(heads, c.heads) << c.rects;
    EXPECT_EQ(rectsRead(w), rects) << c.rects;
  }

  // Any head of 0xD000 or more means 12 rectangles and one more group.
  std::string w("\x05\xE0", 2);
  for (int i = 0; i < 12; ++i) w += (i == 9 || i == 11) ? std::string("\x00\x00", 2) : std::string(8, '\0');
  w += std::string("\x00\x00", 2);
  bool complete = false;
  EXPECT_EQ(rectsRead(w, &complete).size(), 12u);
  EXPECT_TRUE(complete);
}

TEST(RectlistFormat, ShortFormLimits)
{
  const Rect prev(100, 0, 200, 10);
  struct Case {
    const char* name;
    Rect rect;
    bool isShort;
  } cases[] = {
      {"15 rows", Rect(100, 10, 200, 25), true},
      {"16 rows", Rect(100, 10, 200, 26), false},
      {"dL +31", Rect(69, 10, 200, 12), true},
      {"dL -31", Rect(131, 10, 200, 12), true},
      {"dL +32", Rect(68, 10, 200, 12), false},
      {"dR -32", Rect(100, 10, 232, 12), false},
      {"top not the previous bottom", Rect(100, 11, 200, 12), false},
      {"15 rows, dL -1, dR -1 would be 0xFFFF", Rect(101, 10, 201, 25), false},
  };
  for (const auto& c : cases) {
    const std::string w = rectsWire({prev, c.rect});
    EXPECT_EQ(w.size(), 2u + 8u + (c.isShort ? 2u : 8u)) << c.name;
    const auto back = rectsRead(w);
    ASSERT_EQ(back.size(), 2u) << c.name;
    EXPECT_EQ(back[1], c.rect) << c.name;
  }
  EXPECT_EQ(RectlistFormat::EncodeDeltaRect(prev, Rect(101, 10, 201, 25)), 0xFFFF);
  EXPECT_EQ(RectlistFormat::EncodeDeltaRect(prev, Rect(100, 11, 200, 12)), 0xFFFF);

  // An empty rectangle takes the short form whatever its height, reads
  // back with height 0 and so sets the next rectangle's bottom.
  const Rect first(0, 20, 10, 30);
  EXPECT_EQ(RectlistFormat::EncodeDeltaRect(first, Rect(5, 30, 5, 50)), 0x0EC5);
  EXPECT_EQ(RectlistFormat::DecodeDeltaRect(first, 0x0EC5), Rect(5, 30, 5, 30));
  const auto back = rectsRead(rectsWire({first, Rect(5, 30, 5, 50), Rect(5, 30, 6, 31)}));
  EXPECT_EQ(back, (std::vector<Rect>{first, Rect(5, 30, 5, 30), Rect(5, 30, 6, 31)}));
}

TEST(RectlistFormat, CoordinatesKeepSixteenBits)
{
  const std::string w = rectsWire({Rect(40000, 0, 40001, 1)});
  EXPECT_EQ(words(w)[1], 0x9C40);
  EXPECT_EQ(rectsRead(w), (std::vector<Rect>{Rect(-25536, 0, -25535, 1)}));
  // The writer measures the next rectangle from what the reader will see.
  const auto two = rectsRead(rectsWire({Rect(40000, 0, 40010, 5), Rect(40002, 5, 40008, 7)}));
  EXPECT_EQ(two[1], Rect(-25534, 5, -25528, 7));
}

TEST(RectlistFormat, TruncatedBuffersStopCleanly)
{
  const std::vector<Rect> rects = {Rect(10, 20, 110, 30), Rect(12, 30, 100, 40), Rect(0, 100, 50, 200)};
  const std::string full = rectsWire(rects);
  // Complete rectangles up to each cut: head 2, 10, 12, 20 bytes.
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    bool complete = true;
    unsigned left = 0;
    const auto got = rectsRead(full.substr(0, cut), &complete, &left);
    EXPECT_FALSE(complete) << cut;
    const std::size_t expected = cut < 10 ? 0 : cut < 12 ? 1 : 2;
    EXPECT_EQ(got, std::vector<Rect>(rects.begin(), rects.begin() + expected)) << cut;
    const std::size_t used = cut < 2 ? 0 : cut < 10 ? 2 : cut < 12 ? 10 : 12;
    EXPECT_EQ(left, cut - used) << cut;
  }
  // A head announcing a further group that never comes.
  bool complete = true;
  EXPECT_EQ(rectsRead(std::string("\x00\xD0", 2) + std::string(96, '\0'), &complete).size(), 12u);
  EXPECT_FALSE(complete);
}

TEST(RectlistFormat, RandomListsRoundTrip)
{
  std::mt19937 rng(12);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 200; ++round) {
    std::vector<Rect> rects;
    Rect prev;
    for (int n = pick(0, 40); n > 0; --n) {
      Rect r;
      if (pick(0, 2)) {  // continue downward like region bands
        r = Rect(prev.left + pick(-40, 40), prev.bottom, prev.right + pick(-40, 40), prev.bottom + pick(0, 20));
      } else {
        r = Rect(pick(-32768, 32767), pick(-32768, 32767), pick(-32768, 32767), pick(-32768, 32767));
      }
      r = Rect(std::clamp(r.left, -32768, 32767), std::clamp(r.top, -32768, 32767), std::clamp(r.right, -32768, 32767),
               std::clamp(r.bottom, -32768, 32767));
      if (r.left >= r.right || r.top >= r.bottom) continue;  // empty ones do not read back as written
      rects.push_back(r);
      prev = r;
    }
    EXPECT_EQ(rectsRead(rectsWire(rects)), rects) << round;
  }
}

TEST(Rectlist, SerializesThroughTheFormatAndMeasuresItsArea)
{
  const hx::Rectlist rects{Rect(10, 20, 110, 30), Rect(12, 30, 100, 40), Rect(0, 100, 50, 200)};
  MemoryAtomList buffer;
  EXPECT_EQ(&rects.serialize(buffer), &buffer);
  buffer.push_back("tail", 4);
  hx::Rectlist back{Rect(1, 1, 2, 2)};
  back.deserialize(buffer);
  EXPECT_EQ(back, (hx::Rectlist{Rect(1, 1, 2, 2), rects[0], rects[1], rects[2]}));
  EXPECT_EQ(buffer.size(), 4u);  // reading stops after the last group
  EXPECT_EQ(hx::Rectlist::EncodeDeltaRect(rects[0], rects[1]), 0xAF8A);
  EXPECT_EQ(hx::Rectlist::DecodeDeltaRect(rects[0], 0xAF8A), rects[1]);

  const hx::Rectlist area{Rect(0, 0, 10, 10), Rect(5, 5, 5, 50), Rect(0, 0, -3, 4), Rect(1, 1, 3, 2)};
  EXPECT_EQ(area.Area(), 102u);
  EXPECT_EQ(hx::Rectlist().Area(), 0u);
}

}  // namespace
