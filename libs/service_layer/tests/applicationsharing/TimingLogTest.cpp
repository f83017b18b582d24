#include "applicationsharing/TimingLog.h"

#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContext.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using service::TimingLog;
using service::TimingLogEntry;
using hx::time::DateTime;

TimingLogEntry entryAt(std::int64_t seconds, std::uint32_t ms, const std::string& name = "station")
{
  TimingLogEntry entry(name, "comment");
  entry.mTime = DateTime(seconds, ms);
  return entry;
}

TEST(TimingLog, EmptyLog)
{
  const TimingLog log;
  EXPECT_EQ(log.durationMs(), 0);
  EXPECT_EQ(log.startTime().seconds(), 0);
  EXPECT_EQ(log.startTime().milliseconds(), 0u);
  EXPECT_EQ(log.stopTime().seconds(), 0);
  EXPECT_FALSE(log.olderThan(-1000));
  EXPECT_FALSE(log.olderThan(0));
}

TEST(TimingLog, OneEntry)
{
  TimingLog log;
  log.add("WindowBmpContent", "received");
  EXPECT_EQ(log.durationMs(), 0);
  EXPECT_EQ(log.mEntries.front().mName, "WindowBmpContent");
  EXPECT_EQ(log.mEntries.front().mComment, "received");
  const DateTime stamped = log.startTime();
  while (DateTime::Current().seconds() * 1000 + DateTime::Current().milliseconds() <=
         stamped.seconds() * 1000 + stamped.milliseconds())
    std::this_thread::yield();
  EXPECT_TRUE(log.olderThan(0));
  EXPECT_FALSE(log.olderThan(60000));
}

TEST(TimingLog, DurationWidensMillisecondsBeforeSubtracting)
{
  TimingLog log;
  log.mEntries = {entryAt(10, 900), entryAt(10, 950), entryAt(11, 100)};
  EXPECT_EQ(log.durationMs(), 200);
  EXPECT_EQ(log.startTime().milliseconds(), 900u);
  EXPECT_EQ(log.stopTime().seconds(), 11);
}

TEST(TimingLog, TranslateMovesEveryEntry)
{
  TimingLog log;
  log.mEntries = {entryAt(10, 200), entryAt(20, 999)};
  struct Row {
    int offset;
    std::int64_t seconds0;
    std::uint32_t ms0;
    std::int64_t seconds1;
    std::uint32_t ms1;
  };
  const Row rows[] = {{-1500, 8, 700, 19, 499}, {1800, 12, 0, 22, 799}, {0, 10, 200, 20, 999}};
  for (const Row& row : rows) {
    const TimingLog::Entries moved = log.translate(row.offset);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].mTime.seconds(), row.seconds0) << row.offset;
    EXPECT_EQ(moved[0].mTime.milliseconds(), row.ms0) << row.offset;
    EXPECT_EQ(moved[1].mTime.seconds(), row.seconds1) << row.offset;
    EXPECT_EQ(moved[1].mTime.milliseconds(), row.ms1) << row.offset;
    EXPECT_EQ(moved[0].mName, "station");
  }
  // The log itself stays as it was.
  EXPECT_EQ(log.mEntries[0].mTime.seconds(), 10);
}

TEST(TimingLog, RoundTripThroughTheXmlCodecKeepsMilliseconds)
{
  TimingLog source;
  source.mEntries = {entryAt(1394003049, 123, "sender"), entryAt(1394003050, 7, "receiver")};
  const auto buffer = sl::asUrpXml(source);
  std::string xml;
  buffer->mXml.peek(xml);
  EXPECT_NE(xml.find("2014-03-05T07:04:09:123Z"), std::string::npos) << xml;
  EXPECT_NE(xml.find("TimingLogEntry"), std::string::npos) << xml;

  TimingLog back;
  back.mEntries = {entryAt(1, 1)};  // replaced, not appended to
  sl::asNative(back, buffer->mXml, buffer->mBinary, {});
  ASSERT_EQ(back.mEntries.size(), 2u);
  EXPECT_EQ(back.mEntries[0].mName, "sender");
  EXPECT_EQ(back.mEntries[0].mComment, "comment");
  EXPECT_EQ(back.mEntries[0].mTime.seconds(), 1394003049);
  EXPECT_EQ(back.mEntries[0].mTime.milliseconds(), 123u);
  EXPECT_EQ(back.mEntries[1].mTime.milliseconds(), 7u);
  EXPECT_EQ(back.durationMs(), 884);
}

}  // namespace
