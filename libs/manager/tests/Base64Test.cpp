#include "mem/Base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using hx::mem::Base64;

// Base64 written out plainly: a line feed after every lineLength / 4 groups
// (none below 4), then the padded end and one closing line feed.
std::string referenceEncode(const std::string& in, int lineLength)
{
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const int perLine = lineLength < 4 ? 0 : lineLength / 4;
  std::string out;
  int onLine = 0;
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += abc[(v >> s) & 63];
    if (perLine && ++onLine == perLine) {
      out += '\n';
      onLine = 0;
    }
  }
  if (in.size() - i == 1) {
    const unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += "==";
  } else if (in.size() - i == 2) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += abc[(v >> 6) & 63];
    out += '=';
  }
  return out + '\n';
}

std::string encode(const std::string& in, int lineLength)
{
  Base64 coder;
  std::string out(Base64::estimate_encoded_size(static_cast<int>(in.size()), lineLength), '\0');
  out.resize(coder.encode(in.data(), static_cast<int>(in.size()), out.data(), lineLength));
  return out;
}

std::string decode(const std::string& text)
{
  Base64 coder;
  std::string out(text.size() * 3 / 4 + 2, '\0');
  out.resize(coder.decode(text.data(), static_cast<int>(text.size()), out.data()));
  return out;
}

TEST(Base64, KnownEncodings)
{
  std::string groups54;
  for (int g = 0; g < 18; ++g) groups54 += "eHh4";  // "xxx"
  struct Case {
    std::string in;
    int lineLength;
    std::string out;
  } cases[] = {
      {"abc", -1, "YWJj\n"},
      {"a", -1, "YQ==\n"},
      {"ab", 72, "YWI=\n"},
      {std::string(54, 'x'), 72, groups54 + "\n\n"},
      {std::string(54, 'x'), -1, groups54 + "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode(c.in, c.lineLength), c.out) << c.in.size() << "/" << c.lineLength;

  char out[8] = "unused";
  Base64 coder;
  EXPECT_EQ(coder.encode("abc", 0, out, 72), 0);
  EXPECT_STREQ(out, "unused");
}

TEST(Base64, LineLengthsMatchReference)
{
  std::mt19937 rng(11);
  for (int lineLength : {-1, 0, 3, 4, 8, 71, 72, 76, 100, 200}) {
    for (std::size_t n : {1u, 2u, 3u, 53u, 54u, 55u, 153u, 400u}) {
      std::string in(n, '\0');
      for (auto& ch : in) ch = static_cast<char>(rng());
      const std::string text = encode(in, lineLength);
      EXPECT_EQ(text, referenceEncode(in, lineLength)) << "n=" << n << " line=" << lineLength;
      EXPECT_LE(static_cast<int>(text.size()), Base64::estimate_encoded_size(static_cast<int>(n), lineLength));
      EXPECT_EQ(decode(text), in);
    }
  }
}

TEST(Base64, PiecesKeepTheirPlace)
{
  std::string in(1000, '\0');
  std::mt19937 rng(3);
  for (auto& ch : in) ch = static_cast<char>(rng());
  for (int lineLength : {-1, 72, 76}) {
    Base64 coder;
    std::string text;
    std::size_t at = 0;
    for (std::size_t piece : {1u, 2u, 100u, 5u, 892u}) {
      std::vector<char> out(Base64::estimate_encoded_size(static_cast<int>(piece), lineLength));
      text.append(out.data(), coder.encode_block(in.data() + at, static_cast<int>(piece), out.data(), lineLength));
      at += piece;
    }
    char end[8];
    text.append(end, coder.encode_blockend(end));
    EXPECT_EQ(text, referenceEncode(in, lineLength)) << lineLength;

    Base64 decoder;
    std::string back;
    for (std::size_t pos = 0; pos < text.size(); pos += 7) {
      const std::string piece = text.substr(pos, 7);
      std::vector<char> out(piece.size() * 3 / 4 + 2);
      back.append(out.data(), decoder.decode_block(piece.data(), static_cast<int>(piece.size()), out.data()));
    }
    EXPECT_EQ(back, in) << lineLength;
  }
}

TEST(Base64, DecoderSkipsForeignCharacters)
{
  EXPECT_EQ(decode("YW\nJj"), "abc");
  EXPECT_EQ(decode("Y W*J\r\nj\xff"), "abc");
  EXPECT_EQ(decode("YQ==\n"), "a");
  EXPECT_EQ(decode(""), "");
}

TEST(Base64, EstimatedSizes)
{
  EXPECT_EQ(Base64::estimate_encoded_size(3, -1), 8);
  EXPECT_EQ(Base64::estimate_encoded_size(54, 72), 80);
  EXPECT_EQ(Base64::estimate_encoded_size(0, -1), 4);
}

}  // namespace
