// The metafile content drawing the pause picture, which the process loads
// once from "assets/Pause.jpg" in its working folder: each case runs in a
// fresh process of its own, in a folder made for it, with a picture of
// known content under that name or none.
#include "EmfContentTesting.h"

#include "TestFolders.h"
#include "graphic/BitmapScaling.h"
#include "graphic/ColorFilter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using service::EmfTile;
using service::applicationsharing::ColorFilterUrpAdapter;
using service::testing::EmfContent;
using service::testing::tileAt;
using service::testing::TreeEnd;

const hx::Point kPictureAt(16, 32);
constexpr int kPictureW = 96, kPictureH = 100;
constexpr unsigned kFill = 0x00c0ffeeu;

class EmfContentPicture : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Runs the body in a fresh process inside the folder; the picture, when
// asked for, is written as its pause picture first.
void inFreshProcess(bool withPicture, const std::function<void(const hx::Bitmap*)>& body)
{
  const auto run = [&] {
    const std::string folder = norvale::testing::testFolder() + "/work";
    std::filesystem::create_directories(folder + "/assets");
    if (chdir(folder.c_str()) != 0) std::exit(3);
    std::unique_ptr<hx::Bitmap> loaded;
    if (withPicture) {
      // Four flat fields on 16-pixel bounds, so the JPEG keeps them flat.
      hx::Bitmap picture(64, 32, false, 0x00204080u);
      picture.FillRect(hx::Rect(32, 0, 64, 16), 0x00e0c020u);
      picture.FillRect(hx::Rect(0, 16, 32, 32), 0x0030a050u);
      picture.FillRect(hx::Rect(32, 16, 64, 32), 0x00f0f0f0u);
      if (picture.SaveJPGFile("assets/Pause.jpg") != hx::NoError) std::exit(4);
      loaded = std::make_unique<hx::Bitmap>("assets/Pause.jpg", 1, 1, false);
      if (loaded->GetSize() != hx::Point(64, 32)) std::exit(5);
    }
    body(loaded.get());
    std::exit(::testing::Test::HasFailure() ? 1 : 0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

struct PauseWindow : service::testing::CodecTables {
  explicit PauseWindow(bool eraseBackground)
  {
    content.m_eraseBackground = eraseBackground;
    content.ConnectPaintingEvents(tree.root);
    EmfTile tile = tileAt(2500, 2500, 5000, 5000, "an enhanced metafile");
    content.OnAddEmfEvent(1, tile);
    hx::Region covered;
    content.UpdatePaintingRegion(kPictureAt, hx::Region(hx::Rect(0, 0, kPictureW, kPictureH)), covered,
                                 hx::Region(hx::Rect(0, 0, 1000, 1000)), kFill, ColorFilterUrpAdapter(), true);
  }
  EmfContent content;
  TreeEnd tree;
};

// Channel by channel within the palette's rounding: near colours (the
// JPEG's ringing at the fields' edges) share one cloud of the palette.
bool near(unsigned a, unsigned b)
{
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 12) return false;
  return true;
}

// A failure inside the fresh process; its standard error is what the
// parent shows of it.
void mismatch(const char* what, int x, int y, unsigned got, unsigned want)
{
  std::fprintf(stderr, "%s%d,%d: got %06x, want %06x\n", what, x, y, got, want);
  ADD_FAILURE() << what << x << "," << y;
}

// The composed image as Paint leaves it, with the clipping it had.
hx::Bitmap* paintedThrough(PauseWindow& w, const hx::Region& clip)
{
  auto* image = new hx::Bitmap(200, 200, false, 0x00010203u);
  image->SetClipping(clip);
  EXPECT_EQ(w.content.Paint(*image, false), hx::NoError);
  EXPECT_TRUE(image->GetClipping().equals(clip));
  EXPECT_EQ(image->GetOrigin(), hx::Point());
  return image;
}

bool shownThere(int x, int y)
{
  return x < 80 && x >= kPictureAt.x && x < kPictureAt.x + kPictureW && y >= kPictureAt.y &&
         y < kPictureAt.y + kPictureH;
}

TEST_F(EmfContentPicture, PaintShowsThePictureScaledOverTheWindowUnderTheClipping)
{
  inFreshProcess(true, [](const hx::Bitmap* picture) {
    PauseWindow w(false);
    const std::unique_ptr<hx::Bitmap> image(paintedThrough(w, hx::Region(hx::Rect(0, 0, 80, 200))));
    // Placement and flag aside, the picture covers the whole window.
    hx::Bitmap scaled(200, 200, false, 0x00010203u);
    hx::ScaleBitBlt(*picture, scaled, picture->GetBounds(),
                    hx::Rect(kPictureAt.x, kPictureAt.y, kPictureAt.x + kPictureW, kPictureAt.y + kPictureH));
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) {
        const unsigned got = image->getPixel(unsigned(x), unsigned(y)).value & 0xffffffu;
        const unsigned want = shownThere(x, y) ? scaled.getPixel(unsigned(x), unsigned(y)).value & 0xffffffu : 0x00010203u;
        if (!near(got, want) && ++wrong < 5) mismatch("", x, y, got, want);
      }
    EXPECT_EQ(wrong, 0);
  });
}

TEST_F(EmfContentPicture, WithoutErasingAStripWhereNothingDrawsKeepsTheStripBefore)
{
  inFreshProcess(true, [](const hx::Bitmap*) {
    for (bool erase : {false, true}) {
      PauseWindow w(erase);
      // The picture ends at row 100; the third strip's rows 100..143 are
      // where no tile draws.
      hx::Bitmap all(kPictureW, 144, false, 0u);
      all.SetClipping(hx::Region(all.GetBounds()));
      w.content.mBitmap.Paint(all, hx::Point(), hx::ColorFilter(), 0);
      int wrong = 0;
      for (int y = 100; y < 144; ++y)
        for (int x = 0; x < kPictureW; x += 3) {
          const unsigned got = all.getPixel(unsigned(x), unsigned(y)).value & 0xffffffu;
          const unsigned want = erase ? kFill : all.getPixel(unsigned(x), unsigned(y - 48)).value & 0xffffffu;
          if (!near(got, want) && ++wrong < 5) mismatch(erase ? "erased " : "kept ", x, y, got, want);
        }
      EXPECT_EQ(wrong, 0) << erase;
    }
  });
}

TEST_F(EmfContentPicture, WithoutThePictureNothingIsDrawnAndPaintStillSucceeds)
{
  inFreshProcess(false, [](const hx::Bitmap*) {
    PauseWindow w(true);
    hx::Bitmap image(200, 200, false, 0x00010203u);
    image.SetClipping(hx::Region(image.GetBounds()));
    EXPECT_EQ(w.content.Paint(image, false), hx::NoError);
    // The window shows its erased background only.
    for (int y = kPictureAt.y; y < kPictureAt.y + kPictureH; y += 7)
      for (int x = kPictureAt.x; x < kPictureAt.x + kPictureW; x += 7)
        EXPECT_EQ(image.getPixel(unsigned(x), unsigned(y)).value & 0xffffffu, kFill) << x << "," << y;
  });
}

}  // namespace
