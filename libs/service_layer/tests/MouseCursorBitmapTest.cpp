#include "unix/MouseCursorBitmap.h"

#include "graphic/Bitmap.h"
#include "log/LogLevels.h"

#include "ApplicationChild.h"
#include "LogCapture.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

using service::MouseCursorBitmap;
using namespace service::remote_control;

const std::string kFailure = " Loading assets/StandardMouseCursor.bmp failed; using empty Bitmap";

// Whether the line, without its line end, ends with `end`.
bool endsWith(std::string text, const std::string& end)
{
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The picture is loaded once per process: each case runs in a child of its
// own, in a working folder made for it.
void inWorkingFolder(const std::function<void(const std::string&)>& body)
{
  norvale::testing::expectChildPassed(norvale::testing::runInChild([&] {
    const std::string folder = norvale::testing::testFolder() + "/work";
    std::filesystem::create_directories(folder);
    if (chdir(folder.c_str()) != 0) _exit(3);
    body(folder);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }));
}

TEST(MouseCursorBitmap, WithoutThePictureAnEmptyOneIsUsed)
{
  inWorkingFolder([](const std::string&) {
    norvale::testing::LogCapture log;
    const MouseCursorBitmap* cursors = MouseCursorBitmap::GetDynamicSingletonPtr();
    ASSERT_NE(cursors, nullptr);
    EXPECT_EQ(cursors->GetSize(NR_ARROW), hx::Point(32, 32));
    EXPECT_EQ(cursors->CalcMouseRect(hx::Point(100, 50), NR_ARROW), hx::Rect(100, 50, 132, 82));
    EXPECT_EQ(cursors->CalcMouseRect(hx::Point(-10, -40), NR_HAND), hx::Rect(-10, -40, 22, -8));
    const SmartPtr<hx::Bitmap> picture = cursors->GetCursor(NR_IBEAM);
    ASSERT_TRUE(picture);
    EXPECT_FALSE(picture->isEmpty());
    EXPECT_EQ(MouseCursorBitmap::GetDynamicSingletonPtr(), cursors);
    const auto lines = log.linesWith("StandardMouseCursor");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, hx::LogError);
    EXPECT_TRUE(endsWith(lines[0].text, kFailure)) << lines[0].text;
  });
}

TEST(MouseCursorBitmap, EveryShapeGetsThePictureFromTheFile)
{
  inWorkingFolder([](const std::string& folder) {
    std::filesystem::create_directories(folder + "/assets");
    hx::Bitmap written(24, 40, false, false);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 24; ++x) written.row(y)[x] = unsigned(0x010203 * (x + 1) + 0x100 * y) & 0xFFFFFFu;
    ASSERT_EQ(written.SaveBMPFile(folder + "/assets/StandardMouseCursor.bmp"), hx::NoError);
    norvale::testing::LogCapture log;
    const MouseCursorBitmap* cursors = MouseCursorBitmap::GetDynamicSingletonPtr();
    const SmartPtr<hx::Bitmap> picture = cursors->GetCursor(NR_ARROW);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->GetSize(), hx::Point(24, 40));
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 24; ++x) ASSERT_EQ(picture->row(y)[x], written.row(y)[x]) << x << "," << y;
    for (int shape = NR_ARROW; shape <= NR_NONE; ++shape) {
      const auto s = MOUSE_SHAPE_NAME(shape);
      EXPECT_EQ(cursors->GetCursor(s).get(), picture.get()) << shape;
      EXPECT_EQ(cursors->GetOffset(s), hx::Point(0, 0)) << shape;
      EXPECT_EQ(cursors->GetSize(s), hx::Point(24, 40)) << shape;
      EXPECT_EQ(cursors->CalcMouseRect(hx::Point(7, 9), s), hx::Rect(7, 9, 31, 49)) << shape;
    }
    EXPECT_TRUE(log.linesWith("StandardMouseCursor").empty());
  });
}

TEST(MouseCursorBitmap, ConcurrentFirstUseMakesOneInstance)
{
  inWorkingFolder([](const std::string&) {
    norvale::testing::LogCapture log;
    constexpr int cThreads = 8;
    std::atomic<int> ready{0};
    std::vector<MouseCursorBitmap*> seen(cThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < cThreads; ++i)
      threads.emplace_back([&, i] {
        ++ready;
        while (ready.load() < cThreads) std::this_thread::yield();
        seen[i] = MouseCursorBitmap::GetDynamicSingletonPtr();
      });
    for (auto& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    for (MouseCursorBitmap* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(log.linesWith("StandardMouseCursor").size(), 1u);
    EXPECT_EQ(seen[0]->GetSize(NR_NONE), hx::Point(32, 32));
  });
}

}  // namespace
