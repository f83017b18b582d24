// Wait points: which occurrence of "delayedStart" a wait point takes, how
// long it waits, and what malformed occurrences do. Time-outs are short; the
// long one of the start-up example runs on a driven clock, and endless waits
// are watched in a process of their own for a short while.
#include "manager/DelayedStart.h"

#include "TimeTestSupport.h"
#include "command_line/commandLineInterface.h"
#include "support/LogCapture.h"
#include "time/Clock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>

namespace {

using hx::DelayedStart;
using hx::commandLineInterface;
using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Exit code of a process whose wait was still going on when it was watched.
constexpr int kStillWaiting = 7;
constexpr milliseconds kWatchFor{300};

Clock::duration timeWait(const std::string& commandLine, int index, bool waitIfNotGiven)
{
  commandLineInterface parser(commandLine);
  const auto start = Clock::now();
  DelayedStart::wait4Index(parser, index, waitIfNotGiven);
  return Clock::now() - start;
}

// Runs `wait` in this (death-test) process; ends it with kStillWaiting when
// the wait goes on for kWatchFor, with 0 when the wait returns.
template <typename Wait>
[[noreturn]] void watchWait(Wait wait)
{
  std::thread([] {
    std::this_thread::sleep_for(kWatchFor);
    _exit(kStillWaiting);
  }).detach();
  wait();
  _exit(0);
}

TEST(DelayedStart, WhichOccurrenceAndHowLong)
{
  struct Case {
    const char* commandLine;
    int index;
    bool waitIfNotGiven;
    microseconds atLeast;
    microseconds below;  // far below any wrong choice the case could make
  };
  const Case cases[] = {
      {"", 0, false, microseconds(0), milliseconds(400)},
      {"--other 5", 0, false, microseconds(0), milliseconds(400)},
      {"--delayedStart 0 3000", 1, false, microseconds(0), milliseconds(400)},
      {"--delayedStart 0 120", 0, false, milliseconds(120), milliseconds(2500)},
      // Searched by index, not taken by position.
      {"--delayedStart 1 3000 --delayedStart 0 60", 0, false, milliseconds(60), milliseconds(1500)},
      {"--delayedStart 1 60 --delayedStart 0 3000", 1, false, milliseconds(60), milliseconds(1500)},
      // The first occurrence of an index counts.
      {"--delayedStart 0 60 --delayedStart 0 3000", 0, false, milliseconds(60), milliseconds(1500)},
      // The flag matters only for a wait point the command line leaves out.
      {"--delayedStart 2 60", 2, true, milliseconds(60), milliseconds(1500)},
      // One cycle of two 1 ms pauses is always made. (Negative numbers are
      // quoted, or the parser reads "-5" as the one-letter command "5".)
      {"--delayedStart 0 0", 0, false, milliseconds(2), milliseconds(400)},
      {"--delayedStart 0 \"-5\"", 0, false, milliseconds(2), milliseconds(400)},
      {"--delayedStart 0 \"-3000\"", 0, false, milliseconds(2), milliseconds(400)},
      // An index beyond int does not wrap around to a small one.
      {"--delayedStart 4294967296 3000", 0, false, microseconds(0), milliseconds(400)},
      {"--delayedStart \"-1\" 60", -1, false, milliseconds(60), milliseconds(1500)},
  };
  for (const Case& c : cases) {
    const auto took = timeWait(c.commandLine, c.index, c.waitIfNotGiven);
    EXPECT_GE(took, c.atLeast) << c.commandLine << " @" << c.index;
    EXPECT_LT(took, c.below) << c.commandLine << " @" << c.index;
  }
}

TEST(DelayedStart, MalformedOccurrencesAreLoggedAndCountAsAbsent)
{
  struct Case {
    const char* commandLine;
    int index;
    const char* logged;  // null when the parser passes over it silently
    milliseconds atLeast;
  };
  const Case cases[] = {
      // Were the refused occurrence kept, its default time-out would wait forever.
      {"--delayedStart 0 soon --delayedStart 0 60", 0, "in the parameters of \"delayedStart\"", milliseconds(60)},
      {"--delayedStart zero 3000", 0, "in the parameters of \"delayedStart\"", milliseconds(0)},
      // Without its required index.
      {"--delayedStart", 0, nullptr, milliseconds(0)},
      {"--delayedStart", -1, nullptr, milliseconds(0)},
  };
  for (const Case& c : cases) {
    norvale::testing::LogCapture log;
    const auto took = timeWait(c.commandLine, c.index, false);
    EXPECT_GE(took, c.atLeast) << c.commandLine;
    EXPECT_LT(took, milliseconds(1500)) << c.commandLine;
    if (c.logged) {
      EXPECT_FALSE(log.linesWith(c.logged).empty()) << c.commandLine;
    }
  }
}

TEST(DelayedStart, LongTimeOutIsWaitedOnTheProcessClock)
{
  hx::time::testing::FakeWallClock wallClock;
  std::atomic<bool> done{false};
  std::thread driver([&] {
    while (!done) {
      wallClock.advance(20'000);
      std::this_thread::sleep_for(milliseconds(1));
    }
  });
  commandLineInterface parser(std::string("--delayedStart 0 3000"));
  const std::uint64_t start = hx::time::time_ms();
  DelayedStart::wait4Index(parser, 0, false);
  const std::uint64_t waited = hx::time::time_ms() - start;
  done = true;
  driver.join();
  EXPECT_GE(waited, 3000u);
}

TEST(DelayedStart, RegistersTheOptionOnce)
{
  commandLineInterface parser(std::string("--delayedStart 3 10 --delayedStart 4"));
  DelayedStart::setupCommandLine(parser);
  EXPECT_FALSE(parser.addArgument("delayedStart", "again", 0));

  std::ostringstream help;
  parser.printHelp(help, "delayedStart");
  EXPECT_NE(help.str().find("    Specifies wait-points during application start. The first\n"
                            "    parameter specifys the index , the second, optional, an time-out in ms.\n"
                            "    The default value of the second argument is UNDEFINED, means waiting forever."),
            std::string::npos)
      << help.str();

  // Option bits 1: every occurrence is kept; a missing time-out reads -1.
  const hx::CL_CLUSTER* first = parser.getArgumentList("delayedStart", 0);
  const hx::CL_CLUSTER* second = parser.getArgumentList("delayedStart", 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->options, 1);
  EXPECT_EQ(first->values[1]->intValue, 10);
  EXPECT_EQ(second->values[0]->intValue, 4);
  EXPECT_EQ(second->values[1]->intValue, -1);
}

TEST(DelayedStart, ParserGivenAnothersContentStillKnowsItsWaitPoints)
{
  commandLineInterface parser(std::string("--delayedStart 0 1"));
  DelayedStart::wait4Index(parser, 0, false);
  // Assignment replaces the registry too, as the process-wide parser's set-up does.
  parser = commandLineInterface(std::string("--delayedStart 0 100"));
  const auto start = Clock::now();
  DelayedStart::wait4Index(parser, 0, false);
  EXPECT_GE(Clock::now() - start, milliseconds(100));
}

TEST(DelayedStartDeathTest, WaitsForever)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  struct Case {
    const char* commandLine;
    int index;
    bool waitIfNotGiven;
  };
  const Case cases[] = {
      {"--delayedStart 0", 0, false},
      {"--delayedStart 0 \"-1\"", 0, false},
      {"--delayedStart 1 \"-1\" --delayedStart 0 10", 1, false},
      {"--delayedStart 0 10", 2, true},
      {"", 2, true},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(watchWait([&] {
      commandLineInterface parser(std::string(c.commandLine));
      DelayedStart::wait4Index(parser, c.index, c.waitIfNotGiven);
    }),
                ::testing::ExitedWithCode(kStillWaiting), "")
        << c.commandLine << " @" << c.index;
  }
}

// The constructors read the process-wide command line, so each case runs in
// a fresh process.
void waitPointsOnTheProcessWideCommandLine()
{
  // No content yet: nothing to wait for.
  auto start = Clock::now();
  { DelayedStart point(0); }
  { DelayedStart point(0, false); }
  if (Clock::now() - start > milliseconds(400)) _exit(2);

  commandLineInterface::globalInstance("--delayedStart 1 3000 --delayedStart 0 80", 0, nullptr);
  start = Clock::now();
  { DelayedStart point(0); }
  const auto took = Clock::now() - start;
  if (took < milliseconds(80) || took > milliseconds(2000)) _exit(3);

  start = Clock::now();
  { DelayedStart point(2); }
  if (Clock::now() - start > milliseconds(400)) _exit(4);

  // Set up again from another parser, which knows nothing of the option.
  commandLineInterface startUp(std::string("--delayedStart 5 90"));
  commandLineInterface::globalInstance(startUp);
  start = Clock::now();
  { DelayedStart point(5); }
  if (Clock::now() - start < milliseconds(90)) _exit(5);
  _exit(0);
}

TEST(DelayedStartDeathTest, ConstructorsUseTheProcessWideCommandLine)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(waitPointsOnTheProcessWideCommandLine(), ::testing::ExitedWithCode(0), "");
}

TEST(DelayedStartDeathTest, ConstructorWithTheFlagWaitsForeverForAWaitPointNotMentioned)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(watchWait([] { DelayedStart point(2, true); }), ::testing::ExitedWithCode(kStillWaiting), "");
  EXPECT_EXIT(watchWait([] {
    commandLineInterface::globalInstance("--delayedStart 0 10", 0, nullptr);
    DelayedStart point(2, true);
  }),
              ::testing::ExitedWithCode(kStillWaiting), "");
  EXPECT_EXIT(watchWait([] {
    commandLineInterface::globalInstance("--delayedStart 2", 0, nullptr);
    DelayedStart point(2);
  }),
              ::testing::ExitedWithCode(kStillWaiting), "");
}

}  // namespace
