#include "graphic/Emf.h"

#include "graphic/Bitmap.h"
#include "graphic/BitmapScaling.h"
#include "graphic/RelativeRectRegion.h"
#include "mem/MemoryAtomList.h"

#include "BitmapTesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using bitmaptest::pathIn;
using bitmaptest::pixelsOf;
using hx::Bitmap;
using hx::Emf;
using hx::Point;
using hx::Rect;
using hx::mem::MemoryAtomList;

std::string wire(const Emf& e)
{
  MemoryAtomList out;
  e.serialize(out);
  std::string s;
  out.peek(s);
  return s;
}

TEST(Emf, WireForm)
{
  const Emf empty;
  EXPECT_EQ(wire(empty), std::string(4, '\0'));
  EXPECT_EQ(empty.handle(), 0u);
  MemoryAtomList in("\x03\x00\x00\x00\xAA\xBB\xCC\x01", 8);
  Emf e;
  EXPECT_EQ(e.deserialize(in), hx::NoError);
  EXPECT_EQ(in.size(), 1u);  // the byte after it stays
  EXPECT_EQ(e.length(), 3u);
  EXPECT_NE(e.handle(), 0u);
  EXPECT_EQ(wire(e), std::string("\x03\x00\x00\x00\xAA\xBB\xCC", 7));
  // What serialize wrote reads back to the same bytes.
  MemoryAtomList again;
  e.serialize(again);
  Emf copy;
  ASSERT_EQ(copy.deserialize(again), hx::NoError);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.bytes()), copy.length()), "\xAA\xBB\xCC");
  EXPECT_EQ(copy.handle(), e.handle());
}

TEST(Emf, ShortBuffersLeaveItEmpty)
{
  for (const std::string& bytes : {std::string("\x05\x00\x00\x00\x01\x02", 6), std::string("\x05\x00", 2),
                                   std::string("\xFF\xFF\xFF\xFF", 4)}) {
    MemoryAtomList in(bytes.data(), unsigned(bytes.size()));
    Emf e;
    MemoryAtomList previous("\x01\x00\x00\x00\x09", 5);
    ASSERT_EQ(e.deserialize(previous), hx::NoError);
    EXPECT_EQ(e.deserialize(in), hx::sl_DataContentError);
    EXPECT_EQ(in.size(), 0u);
    EXPECT_EQ(e.length(), 0u);
    EXPECT_EQ(e.bytes(), nullptr);
    EXPECT_EQ(e.handle(), 0u);
  }
}

TEST(Emf, LoadsFiles)
{
  bitmaptest::writeFile(pathIn("a.emf"), std::string("\x01\x00\x00\x00metafile", 12));
  const Emf e(pathIn("a.emf"));
  EXPECT_EQ(e.length(), 12u);
  EXPECT_NE(e.handle(), 0u);
  EXPECT_EQ(wire(e).substr(4), std::string("\x01\x00\x00\x00metafile", 12));
  Emf missing;
  EXPECT_EQ(missing.Load(pathIn("missing.emf")), hx::hx_CouldNotOpenFile);
  EXPECT_EQ(missing.length(), 0u);
  // A folder opens but gives no metafile.
  Emf folder(pathIn("a.emf"));
  EXPECT_NE(folder.Load(norvale::testing::testFolder()), hx::NoError);
  EXPECT_EQ(folder.length(), 0u);
  EXPECT_EQ(folder.handle(), 0u);
  // A file beyond the size limit is not read at all (a sparse file here).
  std::filesystem::resize_file(pathIn("a.emf"), std::uintmax_t(Emf::kMaxLength) + 1);
  Emf huge;
  EXPECT_EQ(huge.Load(pathIn("a.emf")), hx::hx_WrongFormat);
  EXPECT_EQ(huge.length(), 0u);
}

// The pause picture is loaded once per process, so each case runs in a
// process of its own, in a working folder made for it.
class EmfDrawing : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(EmfDrawing, ScalesThePausePictureIntoItsPlace)
{
  const auto run = [] {
    const std::string folder = norvale::testing::testFolder() + "/work";
    std::filesystem::create_directories(folder + "/assets");
    Bitmap picture(40, 20, false, false);
    bitmaptest::paintGradient(picture);
    if (picture.SaveJPGFile(folder + "/assets/Pause.jpg") != hx::NoError) std::exit(2);
    if (chdir(folder.c_str()) != 0) std::exit(3);
    Bitmap target(300, 200, false, 0x00010203u);
    target.SetOrigin(Point(10, 20));
    Emf e;
    if (e.BitBlt(target, Point(200, 100), hx::RelativeRectRegion(), false, nullptr)) std::exit(4);
    Bitmap expected(300, 200, false, 0x00010203u);
    const Bitmap loaded(folder + "/assets/Pause.jpg", 1, 1, false);
    if (loaded.GetSize() != Point(40, 20)) std::exit(8);
    hx::ScaleBitBlt(loaded, expected, Rect(0, 0, 40, 20), Rect(10, 20, 210, 120));
    if (pixelsOf(target) != pixelsOf(expected)) std::exit(5);
    if (target.getPixel(9, 20).value != 0x00010203u || target.getPixel(210, 119).value != 0x00010203u) std::exit(6);
    if (target.getPixel(10, 20).value != loaded.getPixel(0, 0).value) std::exit(7);
    if (target.getPixel(209, 119).value != loaded.getPixel(39, 19).value) std::exit(9);
    std::exit(0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

TEST_F(EmfDrawing, WithoutAPausePictureNothingIsDrawn)
{
  const auto run = [] {
    if (chdir(norvale::testing::testFolder().c_str()) != 0) std::exit(3);
    Bitmap target(30, 20, false, 0x00010203u);
    Emf e;
    const bool refresh = e.BitBlt(target, Point(30, 20), hx::RelativeRectRegion(), true, nullptr);
    std::exit(!refresh && pixelsOf(target) == std::vector<unsigned>(600, 0x00010203u) ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Emf().GetAbsolutePlacement(Point(5, 5), Point(9, 9), hx::RelativeRectRegion(), true), Rect());
}

}  // namespace
