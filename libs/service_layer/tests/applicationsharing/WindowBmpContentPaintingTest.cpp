// Painting of the bitmap content: reports to the window tree (deferred
// while the output is locked), Paint into the composed image with its
// clipping and origin, the show-updates overlay, the covered region and the
// profile statistics.
#include "BmpContentTesting.h"

#include "LogCapture.h"
#include "graphic/ColorFilter.h"
#include "support/RpcServerTesting.h"
#include "time/UniformDistribution.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace service::bmp_processing;
using norvale::testing::LogCapture;
using service::applicationsharing::ColorFilterUrpAdapter;
using service::testing::BmpContent;
using service::testing::feed;
using service::testing::TileSender;
using service::testing::TreeEnd;

constexpr int kPaintedW = 160, kPaintedH = 96;
const hx::Point kBmpWindowAt(32, 48);

// Strokes on white: every tile a palette tile, each position distinct.
hx::BitmapPtr strokes()
{
  hx::BitmapPtr b(new hx::Bitmap(kPaintedW, kPaintedH, false, 0x00ffffffu));
  for (int y = 2; y < kPaintedH; y += 7)
    for (int x = (y / 7) % 5; x < kPaintedW; x += 9)
      b->FillRect(hx::Rect(x, y, x + 3, y + 4), 0x00203040u + static_cast<std::uint32_t>((x / 9) % 4) * 0x00101010u);
  return b;
}

hx::Region tilesOf(std::initializer_list<hx::Rect> rects)
{
  hx::Region region;
  for (const hx::Rect& r : rects) region.AddRect(r);
  return region;
}

// In the composed image's pixels: tiles × 16, moved to the window.
hx::Region onScreen(const hx::Region& tiles)
{
  hx::Region region;
  hx::Rectlist rects;
  tiles.GetRegionData(rects, true, true, 0);
  for (const hx::Rect& r : rects)
    region.AddRect(hx::Rect(16 * r.left + kBmpWindowAt.x, 16 * r.top + kBmpWindowAt.y, 16 * r.right + kBmpWindowAt.x,
                            16 * r.bottom + kBmpWindowAt.y));
  return region;
}

// A content linked to a tree end, placed at kBmpWindowAt, with a sender.
struct BmpWindow {
  BmpWindow()
  {
    content.ConnectPaintingEvents(tree.root);
    place(hx::Region(hx::Rect(0, 0, kPaintedW, kPaintedH)), true);
    tree.takeInvalid();
  }
  void place(const hx::Region& region, bool visible)
  {
    hx::Region covered;
    content.UpdatePaintingRegion(kBmpWindowAt, region, covered, hx::Region(hx::Rect(0, 0, 1000, 1000)), 0x00334455u,
                                 ColorFilterUrpAdapter(), visible);
  }
  // Sends the tiles (tile units) of the frame.
  void send(const hx::Rect& tiles)
  {
    feed(content, sender.encode(*frame, hx::Rect(16 * tiles.left, 16 * tiles.top, 16 * tiles.right, 16 * tiles.bottom)));
  }
  BmpContent content;
  TreeEnd tree;
  TileSender sender;
  hx::BitmapPtr frame = strokes();
};

TEST(BmpContentPainting, ChangesWhileLockedAreReportedAsOneUnionAtTheUnlock)
{
  BmpWindow w;
  w.send(hx::Rect(0, 0, 4, 2));
  EXPECT_TRUE(w.tree.takeInvalid().equals(onScreen(tilesOf({hx::Rect(0, 0, 4, 2)}))));

  w.content.OnLockOutputEvent(true);
  w.send(hx::Rect(6, 0, 8, 2));
  w.send(hx::Rect(0, 4, 2, 6));
  EXPECT_EQ(w.tree.takeInvalid().NumRects(), 0) << "nothing reported while locked";
  // A second lock keeps what is pending.
  w.content.OnLockOutputEvent(true);
  w.content.OnLockOutputEvent(false);
  EXPECT_TRUE(w.tree.takeInvalid().equals(onScreen(tilesOf({hx::Rect(6, 0, 8, 2), hx::Rect(0, 4, 2, 6)}))));
  // The picture changed all along.
  std::string difference;
  EXPECT_TRUE(service::testing::samePicture(w.content.mBitmap, w.sender.bitmap(), &difference)) << difference;

  // Nothing pending: an unlock reports nothing.
  w.content.OnLockOutputEvent(false);
  EXPECT_EQ(w.tree.takeInvalid().NumRects(), 0);
  EXPECT_EQ(w.tree.collector.contentChangeCount(), 0u);
}

// The composed image: filled with one colour, clipped to `clip`.
hx::BitmapPtr composed(const hx::Region& clip, const hx::Point& origin = hx::Point())
{
  hx::BitmapPtr image(new hx::Bitmap(400, 300, false, 0x00abcdefu));
  image->SetOrigin(origin);
  image->SetClipping(clip);
  return image;
}

TEST(BmpContentPainting, PaintDrawsInsideTheClippingAtTheWindowAndLeavesClippingAndOriginAsTheyWere)
{
  BmpWindow w;
  w.send(hx::Rect(0, 0, kPaintedW / 16, kPaintedH / 16));
  const hx::Rect clip(40, 50, 120, 100);
  hx::BitmapPtr image = composed(hx::Region(clip));
  ASSERT_EQ(w.content.Paint(*image, false), hx::NoError);
  EXPECT_TRUE(image->GetClipping().equals(hx::Region(clip)));
  EXPECT_EQ(image->GetOrigin(), hx::Point());
  int drawn = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      const std::uint32_t pixel = image->row(y)[x] & 0x00ffffffu;
      const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
      if (!inside) {
        ASSERT_EQ(pixel, 0x00abcdefu) << x << "," << y;
        continue;
      }
      ASSERT_EQ(pixel, w.frame->row(y - kBmpWindowAt.y)[x - kBmpWindowAt.x] & 0x00ffffffu) << x << "," << y;
      ++drawn;
    }
  EXPECT_EQ(drawn, clip.width() * clip.height());
}

TEST(BmpContentPainting, PaintDrawsNothingForAHiddenWindowAnEmptyRegionOrAClippingBesideTheWindow)
{
  struct Case {
    const char* what;
    hx::Region window;
    bool visible;
    hx::Region clip;
  };
  const hx::Region whole(hx::Rect(0, 0, kPaintedW, kPaintedH));
  const Case cases[] = {
      {"hidden", whole, false, hx::Region(hx::Rect(0, 0, 400, 300))},
      {"empty region", hx::Region(), true, hx::Region(hx::Rect(0, 0, 400, 300))},
      {"clipping beside", whole, true, hx::Region(hx::Rect(300, 200, 400, 300))},
  };
  for (const Case& c : cases) {
    BmpWindow w;
    w.send(hx::Rect(0, 0, kPaintedW / 16, kPaintedH / 16));
    w.place(c.window, c.visible);
    hx::BitmapPtr image = composed(c.clip, hx::Point(3, 4));
    const hx::Region clipBefore = image->GetClipping();
    EXPECT_EQ(w.content.Paint(*image, true), hx::NoError) << c.what;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) ASSERT_EQ(image->row(y)[x] & 0x00ffffffu, 0x00abcdefu) << c.what;
    EXPECT_TRUE(image->GetClipping().equals(clipBefore)) << c.what;
    EXPECT_EQ(image->GetOrigin(), hx::Point(3, 4)) << c.what;
  }
}

TEST(BmpContentPainting, TheOverlayKeepsARecord4999MsOldDropsA5000MsOldOneAndTheFlagFalseEmptiesIt)
{
  sl::testing::DrivenWallClock clock;
  BmpWindow w;
  const hx::Region all(hx::Rect(0, 0, 400, 300));
  hx::BitmapPtr plain = composed(all);
  w.send(hx::Rect(0, 0, kPaintedW / 16, kPaintedH / 16));
  w.content.Paint(*plain, false);
  // Changes are noticed once a Paint asked for the overlay.
  hx::BitmapPtr image = composed(all);
  w.content.Paint(*image, true);
  w.send(hx::Rect(1, 1, 2, 2));
  const auto marked = [&](int tx, int ty) {
    hx::BitmapPtr out = composed(all);
    w.content.Paint(*out, true);
    const int x = kBmpWindowAt.x + 16 * tx + 5, y = kBmpWindowAt.y + 16 * ty + 5;
    return (out->row(y)[x] & 0x00ffffffu) != (plain->row(y)[x] & 0x00ffffffu);
  };
  EXPECT_TRUE(marked(1, 1));
  EXPECT_FALSE(marked(0, 0));
  clock.advanceMs(4999);
  EXPECT_TRUE(marked(1, 1));
  clock.advanceMs(1);
  EXPECT_FALSE(marked(1, 1));
  EXPECT_TRUE(w.content.mChanges.empty());

  w.send(hx::Rect(2, 2, 3, 3));
  EXPECT_EQ(w.content.mChanges.size(), 1u);
  w.content.Paint(*image, false);
  EXPECT_TRUE(w.content.mChanges.empty());
  EXPECT_FALSE(marked(2, 2));
}

TEST(BmpContentPainting, AVisibleOpaqueWindowAddsItsLargestInnerRectangleToTheCoveredRegion)
{
  struct Case {
    const char* what;
    bool visible;
    short alphaOffset;
    bool adds;
  };
  const Case cases[] = {
      {"opaque", true, 0, true},
      {"see-through", true, 5, false},
      {"offset with a zero low byte", true, 0x100, true},
      {"hidden", false, 0, false},
  };
  hx::Region window(hx::Rect(0, 0, 100, 30));
  window.AddRect(hx::Rect(0, 0, 20, 100));
  const hx::Point position(10, 20);
  const hx::Region before(hx::Rect(500, 500, 510, 510));
  for (const Case& c : cases) {
    BmpContent content;
    hx::Region covered = before;
    const ColorFilterUrpAdapter filter(hx::ColorFilter(0, 1, 0, 1, 0, 1, c.alphaOffset, 1));
    content.UpdatePaintingRegion(position, window, covered, hx::Region(hx::Rect(0, 0, 800, 600)), 0, filter,
                                 c.visible);
    hx::Region expected = before;
    if (c.adds) expected.AddRect(hx::Rect(10, 20, 110, 50));
    EXPECT_TRUE(covered.equals(expected)) << c.what;
  }
}

hx::time::DateTime msBefore(int ms)
{
  const hx::time::DateTime now = hx::time::DateTime::Current();
  std::int64_t at = now.seconds() * 1000 + now.milliseconds() - ms;
  return hx::time::DateTime(at / 1000, static_cast<std::uint32_t>(at % 1000));
}

// A sender's log whose two entries lie `startMs` and `stopMs` before now.
service::TimingLog senderLog(int startMs, int stopMs)
{
  service::TimingLog log;
  log.add("grabbed", "first");
  log.add("sent", "");
  log.mEntries[0].mTime = msBefore(startMs);
  log.mEntries[1].mTime = msBefore(stopMs);
  return log;
}

std::size_t countWith(const std::vector<LogCapture::Line>& lines, const std::string& part)
{
  std::size_t n = 0;
  for (const auto& line : lines)
    if (line.text.find(part) != std::string::npos) ++n;
  return n;
}

TEST(BmpContentPainting, ProfileEventsLogSequencesAndTheMaximumProbe)
{
  sl::testing::DrivenWallClock clock;
  BmpContent content;
  LogCapture log;
  content.onProfileEvent("editor", {0.25f, 0.5f}, senderLog(300, 100));
  auto lines = log.take();
  EXPECT_EQ(countWith(lines, "== start sequence == (start: "), 1u);
  EXPECT_EQ(countWith(lines, "== finish sequence == "), 0u);
  ASSERT_EQ(countWith(lines, "screenshare stat for 'editor', duration: 300ms, cpu usage:  0.75 (user: 0.25, kernel: 0.5)(probe selected from 1, start date: "), 1u);
  for (const auto& line : lines)
    if (line.text.find("screenshare stat") != std::string::npos) {
      EXPECT_EQ(line.level, hx::LogProfile);
      EXPECT_NE(line.text.find("libs/service_layer/src/applicationsharing/WindowBmpContentPainting(488): P-T: $"),
                std::string::npos);
      EXPECT_NE(line.text.find("\n" + std::string(29, ' ') + "'grabbed' : 0 ms, comment: 'first'\n"), std::string::npos)
          << line.text;
      EXPECT_NE(line.text.find("\n" + std::string(29, ' ') + "'sent' : 200 ms, comment: ''\n"), std::string::npos);
      EXPECT_NE(line.text.find("'WindowBmpContentPainting' : 100 ms, comment: ''\n"), std::string::npos);
    }
  EXPECT_EQ(content.mMaxProbe.count, 0);

  // Shorter, within 2500 ms of the kept maximum: only its count rises.
  clock.advanceMs(1000);
  content.onProfileEvent("editor", {0.25f, 0.5f}, senderLog(50, 10));
  lines = log.take();
  EXPECT_EQ(countWith(lines, "screenshare stat"), 0u);
  EXPECT_EQ(countWith(lines, "sequence"), 0u);
  EXPECT_EQ(content.mMaxProbe.count, 1);

  // The maximum is older than 2500 ms: the probe is printed again.
  clock.advanceMs(2000);
  content.onProfileEvent("editor", {0.25f, 0.5f}, senderLog(50, 10));
  lines = log.take();
  EXPECT_EQ(countWith(lines, "screenshare stat for 'editor', duration: 50ms"), 1u);
  EXPECT_EQ(countWith(lines, "sequence"), 0u);

  // More than 5000 ms after the last log's first entry: a new sequence.
  clock.advanceMs(5100);
  content.onProfileEvent("editor", {0.25f, 0.5f}, senderLog(40, 0));
  lines = log.take();
  EXPECT_EQ(countWith(lines, "== finish sequence == (start: "), 1u);
  EXPECT_EQ(countWith(lines, "== start sequence == "), 1u);
  EXPECT_EQ(countWith(lines, "screenshare stat"), 1u);
  EXPECT_EQ(content.mSequenceProbe.count, 2);

  // Every event is a sample of both histograms (durations 300, 50, 50 and
  // 40 ms; the painting entry adds nothing measurable here).
  const std::vector<std::uint32_t> thousand = content.mLatency1000.range();
  EXPECT_EQ(thousand[0], 3u);
  EXPECT_EQ(thousand[3], 1u);
  EXPECT_EQ(content.mLatency50000.range()[0], 4u);
}

TEST(BmpContentPainting, BothHistogramsAreRegisteredWhileTheContentLives)
{
  const auto registered = [](const char* name) {
    std::vector<hx::time::UniformDistribution> found;
    hx::time::UniformDistribution::find(&found, name);
    return found.size();
  };
  const std::size_t before = registered("desktopsharing_1000ms");
  {
    BmpContent content;
    EXPECT_EQ(registered("desktopsharing_1000ms"), before + 1);
    EXPECT_EQ(registered("desktopsharing_50000ms"), registered("desktopsharing_1000ms"));
    std::vector<hx::time::UniformDistribution> found;
    hx::time::UniformDistribution::find(&found, "desktopsharing_50000ms");
    ASSERT_FALSE(found.empty());
    EXPECT_STREQ(found.back().description(), "desktopsharing - latency, from 0 - 50000 ms , in 10 steps");
    EXPECT_EQ(found.back().segments(), 10);
    EXPECT_EQ(found.back().width(), 5000.0f);
  }
  EXPECT_EQ(registered("desktopsharing_1000ms"), before);
  EXPECT_EQ(registered("desktopsharing_50000ms"), before);
}

}  // namespace
