// The timing log, its number format and the log summary.
#include "TimeTestSupport.h"
#include "log/FullLog.h"
#include "log/LogManipulators.h"
#include "log/LogTiming.h"
#include "support/LogTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

using hx::time::testing::FakeWallClock;

std::string tid()
{
  char text[32];
  std::snprintf(text, sizeof text, " (tid: $%x)", static_cast<unsigned>(pthread_self()));
  return text;
}

std::string formatted(unsigned n)
{
  std::ostringstream os;
  hx::dumpFormatedInt(os, n);
  return os.str();
}

TEST(LogTiming, NumbersAreGroupedByThreesInTwelveCharacters)
{
  const std::pair<unsigned, std::string> cases[] = {
      {0, "           0"},        {5, "           5"},        {999, "         999"},
      {1000, "       1.000"},     {12345, "      12.345"},    {999999, "     999.999"},
      {1000005, "   1.0000005"},  {1234567, "   1.234.567"},  {4294967295u, "4294.967.295"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(formatted(n), text) << n;
  std::ostringstream os;
  os.fill('*');
  hx::dumpFormatedInt(os, 42) << 7;
  EXPECT_EQ(os.str(), "**********427") << "the stream's fill for the first group, a blank afterwards";
  EXPECT_EQ(os.fill(), ' ');
}

TEST(LogTiming, DumpShowsDeltaAndAbsoluteTimesOfEachPoint)
{
  FakeWallClock clock;
  const std::string category = "dump test";
  hx::addLogTiming(category.c_str(), "key", 2, "begin");
  const auto base = hx::time::time_qs();
  clock.advance(1500);
  hx::addLogTiming(category.c_str(), "key", 0, std::string("middle"));
  clock.advance(987'654);  // the clock absorbs steps over a second
  hx::addLogTiming(category.c_str(), "key", 0, "end");
  hx::addLogTiming(category.c_str(), "other key", 0, "elsewhere");

  std::ostringstream os;
  hx::DumpTiming(os, category, "key");
  const std::string b = std::to_string(base);
  EXPECT_EQ(os.str(), "\ndump delta timing for \"dump test\", (offset: " + b + "qs, delta + absolute values:\n"
                      "dump delta timing for \"dump test\", delta + absolute values (base time: " + b + "qs):\n"
                      "           0 qs,            0qs at \"  begin" + tid() + "\"\n"
                      "       1.500 qs,        1.500qs at \"middle" + tid() + "\"\n"
                      "     987.654 qs,      989.154qs at \"end" + tid() + "\"\n");

  const auto pairs = hx::DumpTimingAsKeyValue(category, "key");
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs.back(), std::make_pair("end" + tid(), 989'154ul));
  hx::ResetTiming(category, "key");
  hx::ResetTiming(category, "other key");
}

TEST(LogTiming, MissingOrResetKeysDumpTheNoTimingLine)
{
  const std::string expected = "no timing dump for \"never\" available yet!\n";
  for (int i = 0; i < 2; ++i) {
    std::ostringstream os;
    hx::DumpTiming(os, "never", "");
    EXPECT_EQ(os.str(), expected);
  }
  hx::addLogTiming(hx::START_UP, "", 0, "up");
  hx::ResetTiming(hx::START_UP, "");
  std::ostringstream os;
  hx::DumpTiming(os, hx::START_UP, "");
  EXPECT_EQ(os.str(), "no timing dump for \"START_UP\" available yet!\n");
  EXPECT_TRUE(hx::DumpTimingAsKeyValue("never", "").empty());
}

TEST(LogTiming, IndentationIsCappedAndLongTextsAreCut)
{
  hx::addLogTiming("cut", "", 60, "x");
  hx::addLogTiming("cut", "", 3, std::string(400, 'y'));
  const auto points = hx::DumpTimingAsKeyValue("cut", "");
  hx::ResetTiming("cut", "");
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points.front().first, std::string(49, ' ') + "x" + tid());
  EXPECT_EQ(points.back().first, "   " + std::string(251, 'y'));
}

TEST(LogSummary, BeforeLoggingStartsItIsOneNotice)
{
  std::ostringstream os;
  hx::summarizeLogging(os);
  EXPECT_EQ(os.str(), "FullLog object is not initialzed!\n");
}

TEST(LogSummary, GivesDurationAndCountsPerLevel)
{
  FakeWallClock clock;
  hx::testsupport::LoggingSession session(hx::LogToHooks, hx::LogVerbose);
  clock.advance(7'000'000);
  const std::string rule(58, '=');
  std::ostringstream expected;
  expected << "\n" << rule << "\n  log duration: 7 seconds\n"
           << "  exceptions  : " << hx::FullLog::NumberExceptions() << "\n"
           << "  errors      : " << hx::FullLog::NumberErrors() + 1 << "\n"
           << "  warnings    : " << hx::FullLog::NumberWarnings() << "\n"
           << "  profiles    : " << hx::FullLog::NumberProfiles() << "\n"
           << "  infos       : " << hx::FullLog::NumberInfos() + 2 << "\n"
           << rule << "\n\n";
  HX_LOG(hx::LogError) << "one error";
  HX_LOG(hx::LogInfo) << "one info";
  HX_LOG(hx::LogVerbose) << "one verbose";
  std::ostringstream os;
  hx::summarizeLogging(os);
  EXPECT_EQ(os.str(), expected.str());
}

}  // namespace
