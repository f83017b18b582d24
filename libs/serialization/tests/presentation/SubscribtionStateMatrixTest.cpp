#include "presentation/SubscribtionStateMatrix.h"

#include "graphic/Point.h"
#include "time/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

using sl::SubscribtionStateMatrix;

std::atomic<std::int64_t> gNowQs{1'000'000'000'000};
std::int64_t drivenClock() { return gNowQs.load(); }

// The wall clock under time_ms, moved by the test in steps under a second.
struct DrivenClock {
  DrivenClock() { hx::time::setWallClock(&drivenClock); }
  ~DrivenClock() { hx::time::setWallClock(nullptr); }
  void advanceMs(int ms) { gNowQs += ms * 1000; }
};

TEST(SubscribtionStateMatrix, WidensInBlocksOf64Columns)
{
  struct Case {
    int channel;
    int width;
  };
  for (const Case& c : {Case{0, 64}, Case{63, 64}, Case{64, 128}, Case{200, 256}}) {
    SubscribtionStateMatrix matrix;
    EXPECT_EQ(matrix.width(), 0);
    matrix.Set(c.channel, sl::SUBSCRIBERS);
    EXPECT_EQ(matrix.width(), c.width) << c.channel;
    EXPECT_EQ(matrix.height(), 4);
    EXPECT_TRUE(matrix.isSet(c.channel, sl::SUBSCRIBERS));
  }
  SubscribtionStateMatrix fresh;
  for (sl::PropertyKey row : {sl::SUBSCRIBERS, sl::ROOT_SUBSCRIBERS, sl::WEAK_ROOT_SUBSCRIBERS,
                              sl::CLIENT_ROOT_SUBSCRIBERS})
    EXPECT_EQ(fresh.getSetPositions(row), 0);
  EXPECT_FALSE(fresh.hasClientRootSubscriber(3));
  EXPECT_FALSE(fresh.Reset(3, sl::SUBSCRIBERS));
}

TEST(SubscribtionStateMatrix, TimeMovesOnlyWhenClientRootsAppearOrVanish)
{
  DrivenClock clock;
  using Clear = std::function<void(SubscribtionStateMatrix&)>;
  struct Case {
    const char* how;
    Clear clear;
  };
  const Case cases[] = {
      {"Reset", [](SubscribtionStateMatrix& m) { m.Reset(9, sl::CLIENT_ROOT_SUBSCRIBERS); }},
      {"ResetColumn", [](SubscribtionStateMatrix& m) { m.ResetColumn(9); }},
      {"ResetRow", [](SubscribtionStateMatrix& m) { m.ResetRow(sl::CLIENT_ROOT_SUBSCRIBERS); }},
      {"Reset()", [](SubscribtionStateMatrix& m) { m.Reset(); }},
  };
  for (const Case& c : cases) {
    SubscribtionStateMatrix matrix;
    matrix.Set(1, sl::SUBSCRIBERS);
    matrix.Set(1, sl::ROOT_SUBSCRIBERS);
    EXPECT_EQ(matrix.mStateChangeTime, -1) << c.how;
    clock.advanceMs(10);
    matrix.Set(9, sl::CLIENT_ROOT_SUBSCRIBERS);
    const std::int64_t first = static_cast<std::int64_t>(hx::time::time_ms());
    EXPECT_EQ(matrix.mStateChangeTime, first) << c.how;
    clock.advanceMs(10);
    matrix.Set(1, sl::WEAK_ROOT_SUBSCRIBERS);
    matrix.Reset(1, sl::SUBSCRIBERS);
    EXPECT_EQ(matrix.mStateChangeTime, first) << c.how;
    c.clear(matrix);
    EXPECT_EQ(matrix.mStateChangeTime, static_cast<std::int64_t>(hx::time::time_ms())) << c.how;
    EXPECT_NE(matrix.mStateChangeTime, first) << c.how;
    EXPECT_FALSE(matrix.hasClientRootSubscriber());
  }
}

TEST(SubscribtionStateMatrix, SecondClientRootLeavesTheTime)
{
  DrivenClock clock;
  SubscribtionStateMatrix matrix;
  matrix.Set(2, sl::CLIENT_ROOT_SUBSCRIBERS);
  const std::int64_t first = matrix.mStateChangeTime;
  clock.advanceMs(10);
  matrix.Set(3, sl::CLIENT_ROOT_SUBSCRIBERS);
  matrix.Reset(2, sl::CLIENT_ROOT_SUBSCRIBERS);
  EXPECT_EQ(matrix.mStateChangeTime, first);
  EXPECT_TRUE(matrix.hasClientRootSubscriber(3));
}

TEST(SubscribtionStateMatrix, UnionSubtractAndContainment)
{
  hx::StatBitArray source(hx::Point(130, 1));
  source.Set(1u, 0u);
  source.Set(129u, 0u);
  SubscribtionStateMatrix matrix;
  matrix.Set(5, sl::SUBSCRIBERS);
  matrix.AssignUnion(sl::SUBSCRIBERS, source.bits(), 0, 1);
  EXPECT_EQ(matrix.width(), 192);
  EXPECT_EQ(matrix.getSetPositions(sl::SUBSCRIBERS), 3);
  EXPECT_EQ(matrix.getClientMask(sl::SUBSCRIBERS), 0x22u);
  EXPECT_EQ(matrix.getClientMask(sl::ROOT_SUBSCRIBERS), 0u);

  hx::StatBitArray empty(hx::Point(64, 1));
  hx::StatBitArray some(hx::Point(64, 1));
  some.Set(1u, 0u);
  some.Set(2u, 0u);
  EXPECT_EQ(matrix.bitArrayInBitArray(sl::SUBSCRIBERS, empty), 1);
  EXPECT_EQ(matrix.bitArrayInBitArray(sl::SUBSCRIBERS, source), 1);
  EXPECT_EQ(matrix.bitArrayInBitArray(sl::SUBSCRIBERS, some), 2);
  EXPECT_EQ(matrix.bitArrayInBitArray(sl::ROOT_SUBSCRIBERS, some), 0);

  matrix.AssignSubtract(sl::SUBSCRIBERS, source.bits(), 0, 1);
  EXPECT_EQ(matrix.getSetPositions(sl::SUBSCRIBERS), 1);
  EXPECT_TRUE(matrix.isSet(5, sl::SUBSCRIBERS));
}

}  // namespace
