// Log lines: head, labels and counters, the level filter, time-stamp lines,
// printf-style lines, the lazy start and lines that are dropped.
#include "TimeTestSupport.h"
#include "log/FullLog.h"
#include "log/LogContainer.h"
#include "support/LogTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <iomanip>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using hx::FullLog;
using hx::LogContainer;
using hx::testsupport::HookRecorder;
using hx::testsupport::LoggingSession;

std::string headOf(const char* file, int line)
{
  std::ostringstream head;
  head << file << "(" << line << "): P-T: $" << std::hex << getpid() << "-$"
       << reinterpret_cast<const void*>(pthread_self()) << " : ";
  return head.str();
}

std::optional<HookRecorder::Line> find(const std::vector<HookRecorder::Line>& lines, const std::string& part)
{
  for (const auto& line : lines)
    if (line.text.find(part) != std::string::npos) return line;
  return std::nullopt;
}

std::string textOf(FullLog& line) { return dynamic_cast<std::stringstream&>(line.stream()).str(); }

TEST(FullLog, StatementLineHasLabelCountSourcePidAndThreadHead)
{
  HookRecorder hooks;
  LoggingSession session(hx::LogToHooks, hx::LogVerbose);
  ASSERT_TRUE(session.ok);
  const int errorsBefore = FullLog::NumberErrors();
  HX_LOG(hx::LogError) << "disk " << 7 << " full";
  const int line = __LINE__ - 1;
  ASSERT_TRUE(hooks.waitFor("disk 7 full"));

  const auto got = find(hooks.lines(), "disk 7 full");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->text, "LogError:" + std::to_string(errorsBefore) + ": " + headOf("libs/manager/tests/FullLogTest.cpp", line) +
                           "disk 7 full\n");
  EXPECT_EQ(got->level, hx::LogError);
  EXPECT_EQ(FullLog::NumberErrors(), errorsBefore + 1);
}

TEST(FullLog, LabelsAndTheirCountersByLevel)
{
  HookRecorder hooks;
  LoggingSession session(hx::LogToHooks, 40);
  struct Case {
    int level;
    std::string label;
    std::function<int()> counter;
  };
  const std::vector<Case> cases = {
      {hx::LogException, "LogException", &FullLog::NumberExceptions},
      {hx::LogError, "LogError", &FullLog::NumberErrors},
      {hx::LogWarning, "LogWarning", &FullLog::NumberWarnings},
      {hx::LogProfile, "LogProfile", &FullLog::NumberProfiles},
      {hx::LogInfo, "LogInfo", &FullLog::NumberInfos},
      {hx::LogVerbose, "LogVerbose", &FullLog::NumberInfos},  // infos and verbose lines count together
      {3, "??", [] { return -1; }},
  };
  for (const Case& c : cases) {
    const int before = c.counter();
    const std::string marker = "[level " + std::to_string(c.level) + "]";
    FullLog(c.level).stream() << marker;
    ASSERT_TRUE(hooks.waitFor(marker));
    EXPECT_EQ(find(hooks.lines(), marker)->text, c.label + ":" + std::to_string(before) + ": " + marker);
    if (c.level != 3) {
      EXPECT_EQ(c.counter(), before + 1) << c.label;
    }
  }
}

TEST(FullLog, PlainLineIsTheTextAlone)
{
  HookRecorder hooks;
  LoggingSession session(hx::LogToHooks, hx::LogVerbose);
  HX_LOG(hx::LogPlain) << "just this";
  ASSERT_TRUE(hooks.waitFor("just this"));
  EXPECT_EQ(find(hooks.lines(), "just this")->text, "just this\n");
}

TEST(FullLog, FilteredStatementIsNeitherEvaluatedNorCounted)
{
  HookRecorder hooks;
  LoggingSession session(hx::LogToHooks, hx::LogError);
  int evaluated = 0;
  const int profilesBefore = FullLog::NumberProfiles();
  HX_LOG(hx::LogProfile) << ++evaluated;
  EXPECT_EQ(evaluated, 0);
  {
    // A line made directly still carries its label, but is not emitted.
    FullLog line(hx::LogProfile);
    line.stream() << "filtered";
    EXPECT_EQ(textOf(line), "LogProfile:" + std::to_string(profilesBefore) + ": filtered");
  }
  HX_LOG(hx::LogError) << "marker after filter";
  ASSERT_TRUE(hooks.waitFor("marker after filter"));
  EXPECT_FALSE(find(hooks.lines(), "filtered"));
  EXPECT_EQ(FullLog::NumberProfiles(), profilesBefore);

  // Raising the level lets the same statement through.
  FullLog::container()->SetLevel(hx::LogProfile);
  HX_LOG(hx::LogProfile) << "now " << ++evaluated;
  EXPECT_EQ(evaluated, 1);
  EXPECT_TRUE(hooks.waitFor("now 1"));
}

int logInside(int value)
{
  HX_LOG(hx::LogError) << "inner " << value;
  return value;
}

TEST(FullLog, EachLineStartsWithFreshFormattingAndLinesMayNest)
{
  HookRecorder hooks;
  LoggingSession session(hx::LogToHooks, hx::LogVerbose);
  HX_LOG(hx::LogError) << std::hex << std::setfill('*') << std::setw(6) << 255 << std::boolalpha << true;
  HX_LOG(hx::LogError) << "next " << std::setw(4) << 255 << " " << true;
  HX_LOG(hx::LogError) << "outer " << logInside(12) << " done";
  ASSERT_TRUE(hooks.waitFor("outer 12 done"));
  const auto lines = hooks.lines();
  EXPECT_NE(find(lines, " : ****ff")->text.find(" : ****fftrue\n"), std::string::npos);
  EXPECT_NE(find(lines, " : next ")->text.find(" : next  255 1\n"), std::string::npos);
  EXPECT_TRUE(find(lines, " : inner 12\n"));
}

TEST(FullLog, ALineInTheBufferOfALongerOneCarriesNothingOfIt)
{
  // A thread's lines share one grown buffer; a shorter line must not end
  // in what remained of the longer one before it.
  HookRecorder hooks;
  LoggingSession session(hx::LogToHooks, hx::LogVerbose);
  const std::string longText(3000, 'L');
  HX_LOG(hx::LogError) << longText;
  HX_LOG(hx::LogError) << "short";
  {
    FullLog line(hx::LogPlain);
    line.stream() << longText;
    line.flush();
    line.stream() << "tail";
  }
  HX_LOG(hx::LogError) << "last";
  ASSERT_TRUE(hooks.waitFor(" : last\n"));
  std::vector<std::string> texts;
  for (const auto& line : hooks.lines())
    if (line.text.find("\r\n") == std::string::npos) texts.push_back(line.text);  // not the time-stamp lines
  ASSERT_GE(texts.size(), 5u);
  texts.erase(texts.begin(), texts.end() - 5);
  EXPECT_NE(texts[0].find(" : " + longText + "\n"), std::string::npos);
  EXPECT_EQ(texts[1].substr(texts[1].find(" : ")), " : short\n");
  EXPECT_EQ(texts[2], longText);
  EXPECT_EQ(texts[3], "tail");
  EXPECT_EQ(texts[4].substr(texts[4].find(" : ")), " : last\n");
}

TEST(FullLog, WithoutLoggingNothingIsConstructedAndAccessorsAreEmpty)
{
  ASSERT_FALSE(FullLog::isInitialized());
  int evaluated = 0;
  HX_LOG(hx::LogException) << ++evaluated;
  EXPECT_EQ(evaluated, 0);
  EXPECT_FALSE(FullLog::isLevelEnabled(hx::LogException));
  EXPECT_EQ(FullLog::NumberErrors(), 0);
  EXPECT_FALSE(FullLog::IsToDebug());
  EXPECT_EQ(FullLog::getLogFileName(), "");
  FullLog line(hx::LogError);
  EXPECT_EQ(textOf(line), "");  // no label before logging runs
}

TEST(FullLog, OneTimeStampLineBeforeTheFirstLineOfEachSecond)
{
  hx::time::testing::ScopedTimeZone utc("UTC0");
  hx::time::testing::FakeWallClock clock(1'394'003'049'123'456);  // 2014-03-05 07:04:09.123 UTC
  HookRecorder hooks;
  LoggingSession session(hx::LogToHooks, hx::LogVerbose);
  HX_LOG(hx::LogWarning) << "first";
  HX_LOG(hx::LogError) << "second";
  clock.advance(1'000'000);
  HX_LOG(hx::LogError) << "third";
  ASSERT_TRUE(hooks.waitFor("third"));

  const auto lines = hooks.lines();
  ASSERT_EQ(lines.size(), 5u);
  const std::regex stamp(R"(Wed Mar  5 07:04:(09|10) 2014, 2014-03-05T07:04:(09|10):123Z , \d+ \r\n)");
  EXPECT_TRUE(std::regex_match(lines[0].text, stamp)) << lines[0].text;
  EXPECT_EQ(lines[0].level, hx::LogWarning);  // of the line it precedes
  EXPECT_NE(lines[1].text.find("first"), std::string::npos);
  EXPECT_NE(lines[2].text.find("second"), std::string::npos);
  EXPECT_TRUE(std::regex_match(lines[3].text, stamp)) << lines[3].text;
  EXPECT_NE(lines[3].text.find("07:04:10 2014"), std::string::npos);
  EXPECT_NE(lines[4].text.find("third"), std::string::npos);
}

TEST(FullLog, HandingOverKeepsErrno)
{
  LoggingSession session(hx::LogToHooks, hx::LogVerbose);
  errno = 42;
  HX_LOG(hx::LogError) << (errno = 7, "changed errno");
  EXPECT_EQ(errno, 42);
}

TEST(FullLog, PrintfLineIsUncountedUnlabelledAndFollowedByTheObjectsText)
{
  HookRecorder hooks;
  LoggingSession session(hx::LogToHooks, hx::LogVerbose);
  const int errorsBefore = FullLog::NumberErrors();
  {
    FullLog line(hx::LogError);
    line("can't close file '%s' (%d)", "a.txt", 9);
  }
  const std::string label = "LogError:" + std::to_string(errorsBefore) + ": ";
  ASSERT_TRUE(hooks.waitFor(label));
  const auto lines = hooks.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].text, "can't close file 'a.txt' (9)");
  EXPECT_EQ(lines.back().text, label);
  EXPECT_EQ(FullLog::NumberErrors(), errorsBefore + 1);  // the label line only
}

TEST(FullLog, LinesOfManyThreadsArriveCompleteAndInEachThreadsOrder)
{
  HookRecorder hooks;
  LoggingSession session(hx::LogToHooks, hx::LogVerbose);
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  const int infosBefore = FullLog::NumberInfos();
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) HX_LOG(hx::LogInfo) << "writer " << t << " line " << i << " end";
    });
  for (auto& writer : writers) writer.join();
  ASSERT_TRUE(hooks.waitFor("writer 0 line 199 end"));
  for (int t = 1; t < kThreads; ++t) ASSERT_TRUE(hooks.waitFor("writer " + std::to_string(t) + " line 199 end"));

  std::vector<int> next(kThreads, 0);
  for (const auto& line : hooks.lines()) {
    int t = 0, i = 0;
    const auto at = line.text.find(" : writer ");
    if (at == std::string::npos) continue;
    ASSERT_EQ(std::sscanf(line.text.c_str() + at, " : writer %d line %d end", &t, &i), 2);
    EXPECT_EQ(i, next[static_cast<size_t>(t)]++);
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[static_cast<size_t>(t)], kLines);
  EXPECT_EQ(FullLog::NumberInfos(), infosBefore + kThreads * kLines);
}

std::atomic<int> gStarts{0};

bool startLoggingOnce()
{
  ++gStarts;
  // Lines of the start itself must not start logging again.
  HX_LOG(hx::LogError) << "while starting";
  return FullLog::init(hx::LogToHooks, hx::LogVerbose, "");
}

TEST(FullLog, FirstLineStartsLoggingThroughTheSetUpOnce)
{
  HookRecorder hooks;
  gStarts = 0;
  hx::log_detail::SetupHooks setup;
  setup.lazyStart = &startLoggingOnce;
  hx::log_detail::setSetupHooks(setup);
  EXPECT_TRUE(FullLog::isLevelEnabled(hx::LogVerbose));  // every line may start it

  HX_LOG(hx::LogError) << "first line";
  EXPECT_TRUE(FullLog::isInitialized());
  HX_LOG(hx::LogError) << "second line";
  EXPECT_EQ(gStarts, 1);
  EXPECT_TRUE(hooks.waitFor("first line"));
  EXPECT_TRUE(hooks.waitFor("second line"));
  EXPECT_FALSE(find(hooks.lines(), "while starting"));

  hx::log_detail::setSetupHooks({});
  FullLog::LogExit();
  EXPECT_FALSE(FullLog::isLevelEnabled(hx::LogException));
}

TEST(FullLog, PropertiesOpenEveryLabelledLine)
{
  HookRecorder hooks;
  LoggingSession session(hx::LogToHooks, hx::LogVerbose);
  {
    std::lock_guard<const hx::threading::Lockable> guard(FullLog::g_lock);
    FullLog::g_properties = {{"b", "2"}, {"a", "1"}};
  }
  FullLog(hx::LogWarning).stream() << "with properties";
  {
    std::lock_guard<const hx::threading::Lockable> guard(FullLog::g_lock);
    FullLog::g_properties.clear();
  }
  ASSERT_TRUE(hooks.waitFor("with properties"));
  EXPECT_EQ(find(hooks.lines(), "with properties")->text.rfind("\"a\"=\"1\",\"b\"=\"2\":LogWarning:", 0), 0u);
}

TEST(FullLog, TestSinkSeesLinesWithoutLoggingAndUpToItsOwnLevel)
{
  static std::vector<std::string> seen;
  seen.clear();
  hx::log_detail::setLevel(hx::LogWarning);
  hx::log_detail::setLineSink([](int, const std::string& text) { seen.push_back(text); });
  HX_LOG(hx::LogWarning) << "kept";
  HX_LOG(hx::LogInfo) << "above the sink's level";
  hx::log_detail::setLineSink(nullptr);
  hx::log_detail::setLevel(hx::LogError);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find(" : kept\n"), std::string::npos);
}

}  // namespace
