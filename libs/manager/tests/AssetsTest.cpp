// The picture assets the program ships (assets/ at the top of the tree):
// each loads with the loader and at the size its users expect.
#include "graphic/Bitmap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using hx::Bitmap;
using hx::Point;

std::string asset(const char* name) { return std::string(NORVALE_ASSETS_DIR) + "/" + name; }

TEST(Assets, PicturesLoadAtTheirSizes)
{
  const struct {
    const char* name;
    Point size;
  } pictures[] = {{"Pause.jpg", {320, 160}},
                  {"StandardMouseCursor.bmp", {32, 32}},
                  {"StandardFileIcon32x32.bmp", {32, 32}},
                  {"StandardFileIcon16x16.bmp", {16, 16}}};
  for (const auto& p : pictures) {
    Bitmap b(0, 0, false, false);
    EXPECT_EQ(b.LoadFile(asset(p.name), 1, 1, false), hx::NoError) << p.name;
    EXPECT_EQ(b.GetSize(), p.size) << p.name;
  }
}

TEST(Assets, TheCursorIsOpaqueOnlyWhereItIsDrawn)
{
  Bitmap cursor(0, 0, false, false);
  ASSERT_EQ(cursor.LoadBMPFile(asset("StandardMouseCursor.bmp"), 1, 1, false), hx::NoError);
  EXPECT_EQ(cursor.getPixel(0, 0).value, 0x00000000u);    // the black tip, opaque
  EXPECT_EQ(cursor.getPixel(2, 5).value, 0x00FFFFFFu);    // the white body
  EXPECT_EQ(cursor.getPixel(31, 31).value >> 24, 0xFFu);  // fully transparent around it
  // Blended over a screen, the transparent part keeps the screen's colour
  // (x 255 / 256) and the outline is drawn black.
  Bitmap screen(40, 40, false, 0x00336699u);
  screen.BitBltAlpha(Point(4, 4), cursor, cursor.GetBounds());
  EXPECT_EQ(screen.getPixel(35, 35).value, 0x00326598u);
  EXPECT_EQ(screen.getPixel(4, 4).value, 0u);
}

}  // namespace
