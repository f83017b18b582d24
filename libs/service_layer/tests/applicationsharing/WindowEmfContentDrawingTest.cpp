// The metafile content's redraw and Paint: strips of 48 rows, which
// changes of the window redraw, the covered region of an opaque window, a
// redraw that finds nothing changed, and a window region out of bounds.
// The tiles here have no metafile (they draw nothing), so the strips show
// the fill colour of an erased background; the picture itself is drawn in
// WindowEmfContentPictureTest.
#include "EmfContentTesting.h"

#include "LogCapture.h"
#include "graphic/ColorFilter.h"

#include <gtest/gtest.h>

#include <ios>
#include <string>

namespace {

using norvale::testing::LogCapture;
using service::EmfTile;
using service::applicationsharing::ColorFilterUrpAdapter;
using service::testing::EmfContent;
using service::testing::tileAt;
using service::testing::TreeEnd;

const hx::Point kEmfWindowAt(16, 32);

struct EmfWindow : service::testing::CodecTables {
  EmfWindow()
  {
    content.m_eraseBackground = true;
    content.ConnectPaintingEvents(tree.root);
    EmfTile tile = tileAt(0, 0, 10000, 10000, "");
    content.OnAddEmfEvent(1, tile);
    tree.takeInvalid();
  }
  hx::Region place(const hx::Region& region, unsigned fill, bool visible = true, const hx::Point& at = kEmfWindowAt,
                   const ColorFilterUrpAdapter& filter = ColorFilterUrpAdapter())
  {
    hx::Region covered(hx::Rect(900, 900, 901, 901));
    content.UpdatePaintingRegion(at, region, covered, hx::Region(hx::Rect(0, 0, 1000, 1000)), fill, filter, visible);
    return covered;
  }
  // The reported area since the last call, back in window pixels.
  hx::Region invalid(const hx::Point& at = kEmfWindowAt)
  {
    hx::Region region = tree.takeInvalid();
    region.OffsetRgn(hx::Point(-at.x, -at.y));
    return region;
  }
  EmfContent content;
  TreeEnd tree;
};

TEST(EmfContentDrawing, AWindowIsDrawnInWholeStripsOf48Rows)
{
  struct Row {
    int width, height;
    int strips;
  };
  for (const Row& row : {Row{64, 100, 3}, Row{50, 48, 1}, Row{32, 49, 2}, Row{0, 0, 0}}) {
    EmfWindow w;
    const hx::Region region =
        row.height == 0 ? hx::Region() : hx::Region(hx::Rect(0, 0, row.width, row.height));
    w.place(region, 0x00336699u);
    const hx::Region changed = w.invalid();
    if (row.strips == 0) {
      EXPECT_EQ(changed.NumRects(), 0) << "an empty region has no strips";
      EXPECT_EQ(w.content.mBitmap.size(), hx::Point());
      continue;
    }
    // Every tile of every strip was new: rows 0 .. 48 × strips.
    const int across = (row.width + 15) / 16 * 16;
    EXPECT_TRUE(changed.equals(hx::Region(hx::Rect(0, 0, across, 48 * row.strips)))) << row.height;
    EXPECT_GE(w.content.mBitmap.size().y, 3 * row.strips) << row.height;
    EXPECT_EQ(w.content.mStrip->width(), row.width);
    EXPECT_EQ(w.content.mStrip->height(), 48);
    // The tiles below the last strip were never drawn.
    for (int y = 3 * row.strips; y < w.content.mBitmap.size().y; ++y)
      EXPECT_EQ(w.content.mBitmap.getTile(0, y, service::bmp_processing::PALETTE_LAYER), nullptr) << y;
  }
}

// The painted image's colour at a window pixel (its own background apart).
unsigned paintedAt(const EmfContent& content, int x, int y)
{
  hx::Bitmap all(256, 256, false, 0u);
  all.SetClipping(hx::Region(all.GetBounds()));
  content.mBitmap.Paint(all, hx::Point(), hx::ColorFilter(), 0x00fefefeu);
  return all.getPixel(unsigned(x), unsigned(y)).value & 0xffffffu;
}

TEST(EmfContentDrawing, AnErasedBackgroundIsTheFillColourAndEachNewColourRedrawsTheWholeWindow)
{
  EmfWindow w;
  const hx::Region region(hx::Rect(0, 0, 96, 80));
  for (unsigned fill : {0x00445566u, 0x00a0b0c0u, 0x00445566u}) {
    w.invalid();
    w.place(region, fill, false);
    w.place(region, fill, true);
    EXPECT_EQ(paintedAt(w.content, 10, 10), fill);
    EXPECT_EQ(paintedAt(w.content, 90, 70), fill);
    EXPECT_TRUE(w.invalid().equals(hx::Region(hx::Rect(0, 0, 96, 96)))) << std::hex << fill;
  }
  // Not erased, the strips keep what they held: nothing changed.
  w.content.m_eraseBackground = false;
  w.place(region, 0x00102030u, false);
  w.invalid();
  w.place(region, 0x00102030u, true);
  EXPECT_EQ(w.invalid().NumRects(), 0);
  EXPECT_EQ(paintedAt(w.content, 10, 10), 0x00445566u);
}

TEST(EmfContentDrawing, ARedrawOfAnUnchangedWindowMarksNothing)
{
  EmfWindow w;
  w.place(hx::Region(hx::Rect(0, 0, 96, 80)), 0x00445566u);
  EXPECT_NE(w.invalid().NumRects(), 0);
  EXPECT_EQ(w.content.UpdateLayeredBitmapW_Emf(), hx::NoError);
  EXPECT_EQ(w.invalid().NumRects(), 0) << "the classifier compares with the painted image";
  EXPECT_EQ(w.tree.collector.contentChangeCount(), 0u);
}

TEST(EmfContentDrawing, OnlyARegionChangeOrBecomingVisibleRedraws)
{
  const hx::Region region(hx::Rect(0, 0, 64, 48));
  struct Row {
    const char* what;
    hx::Region region;
    bool visible;
    hx::Point at;
    bool redraws;
  };
  const Row rows[] = {
      {"same region, new position", region, true, hx::Point(100, 100), false},
      {"new region", hx::Region(hx::Rect(0, 0, 64, 40)), true, kEmfWindowAt, true},
      {"hidden", region, false, kEmfWindowAt, false},
  };
  for (const Row& row : rows) {
    EmfWindow w;
    w.place(region, 0x00111111u);
    w.invalid();
    // The fill colour changes each time: only a redraw shows it.
    w.place(row.region, 0x00222222u, row.visible, row.at);
    EXPECT_EQ(w.invalid(row.at).NumRects() != 0, row.redraws) << row.what;
  }
  // Becoming visible again redraws, with the region unchanged.
  EmfWindow w;
  w.place(region, 0x00111111u);
  w.place(region, 0x00111111u, false);
  w.invalid();
  w.place(region, 0x00333333u, true);
  EXPECT_TRUE(w.invalid().equals(region));
  // While hidden nothing draws, also on request.
  w.place(region, 0x00444444u, false);
  w.invalid();
  w.content.UpdateLayeredBitmapW_Emf();
  EXPECT_EQ(w.invalid().NumRects(), 0);
}

TEST(EmfContentDrawing, AShownWindowWithoutAlphaOffsetCoversItsLargestInnerRectangle)
{
  hx::Region lShape(hx::Rect(0, 0, 100, 20));
  lShape.AddRect(hx::Rect(0, 20, 30, 200));
  const hx::Region before(hx::Rect(900, 900, 901, 901));
  hx::Region withInner = before;
  const hx::Rect inner = lShape.GetLargestIncludedRect();
  withInner.AddRect(hx::Rect(inner.left + 16, inner.top + 32, inner.right + 16, inner.bottom + 32));
  struct Row {
    const char* what;
    bool visible;
    int alphaOffset;
    hx::Region covered;
  };
  const Row rows[] = {
      {"shown, alpha offset 0", true, 0, withInner},
      {"shown, alpha offset 40", true, 40, before},
      {"hidden", false, 0, before},
  };
  for (const Row& row : rows) {
    EmfWindow w;
    const ColorFilterUrpAdapter filter(hx::ColorFilter(0, 1.0f, 0, 1.0f, 0, 1.0f, row.alphaOffset, 1.0f));
    EXPECT_TRUE(w.place(lShape, 0, row.visible, kEmfWindowAt, filter).equals(row.covered)) << row.what;
  }
}

TEST(EmfContentDrawing, PaintDrawsThePaintedImageUnderTheClippingAndRestoresIt)
{
  EmfWindow w;
  w.place(hx::Region(hx::Rect(0, 0, 64, 48)), 0x00abcdefu);
  hx::Bitmap image(200, 150, false, 0x00010203u);
  const hx::Region clip(hx::Rect(0, 0, 50, 150));
  image.SetClipping(clip);
  EXPECT_EQ(w.content.Paint(image, true), hx::NoError);
  EXPECT_EQ(image.getPixel(20u, 40u).value & 0xffffffu, 0x00abcdefu) << "inside the window and the clipping";
  EXPECT_EQ(image.getPixel(60u, 40u).value & 0xffffffu, 0x00010203u) << "outside the clipping";
  EXPECT_EQ(image.getPixel(20u, 90u).value & 0xffffffu, 0x00010203u) << "outside the window";
  EXPECT_TRUE(image.GetClipping().equals(clip));
  EXPECT_EQ(image.GetOrigin(), hx::Point());

  // Hidden: nothing is painted, and the answer is still NoError.
  w.place(hx::Region(hx::Rect(0, 0, 64, 48)), 0x00abcdefu, false);
  hx::Bitmap untouched(200, 150, false, 0x00010203u);
  EXPECT_EQ(w.content.Paint(untouched, false), hx::NoError);
  EXPECT_EQ(untouched.getPixel(20u, 40u).value & 0xffffffu, 0x00010203u);
}

TEST(EmfContentDrawing, AWindowRegionBeyondTheGridIsNotRedrawn)
{
  for (const hx::Rect& box : {hx::Rect(0, 0, 40000, 10), hx::Rect(0, 0, 10, 32768), hx::Rect(-16, 0, 10, 10)}) {
    EmfWindow w;
    LogCapture log;
    w.place(hx::Region(box), 0x00223344u);
    EXPECT_EQ(w.invalid().NumRects(), 0) << box.toString();
    EXPECT_FALSE(w.content.mStrip) << box.toString();
    EXPECT_EQ(w.content.mBitmap.size(), hx::Point()) << box.toString();
    EXPECT_EQ(log.linesWith("metafile window").size(), 1u) << box.toString();
  }
  // The largest that fits: 2048 tiles across, 682 strips down.
  EmfWindow w;
  w.place(hx::Region(hx::Rect(0, 0, 32768, 16)), 0x00223344u);
  EXPECT_EQ(w.content.mStrip->width(), 32768);
  EXPECT_EQ(w.content.mBitmap.size().x, 2048);
}

}  // namespace
