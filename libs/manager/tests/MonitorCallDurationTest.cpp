#include "time/MonitorCallDuration.h"

#include "TimeTestSupport.h"
#include "log/FullLog.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using hx::time::MonitorCallDuration;
using hx::time::testing::FakeWallClock;
using norvale::testing::LogCapture;

// The message part of a log line: from "call too" to the line end.
std::string message(const std::string& line)
{
  const size_t at = line.find("call too '");
  if (at == std::string::npos) return std::string();
  std::string text = line.substr(at);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(MonitorCallDuration, LogsOnlyCallsLongerThanTheLimit)
{
  struct Case {
    std::int64_t elapsedQs;
    std::uint32_t overdueQs;
    const char* logged;  // null: nothing
  } cases[] = {
      {49'999, 0, nullptr},
      {50'000, 0, nullptr},
      {50'001, 1, "call too 'N' lasts for more than 50ms, (cpu usage 0%, (kernel: 0%, user: 0%))"},
      {73'000, 23'000, "call too 'N' lasts for more than 73ms, (cpu usage 0%, (kernel: 0%, user: 0%))"},
  };
  FakeWallClock wall;
  LogCapture log;
  for (const Case& c : cases) {
    {
      MonitorCallDuration monitor("N", 50'000);
      wall.advance(c.elapsedQs);
      EXPECT_EQ(monitor.isOverdueQs(), c.overdueQs) << c.elapsedQs;
    }
    const auto lines = log.take();
    if (!c.logged) {
      EXPECT_TRUE(lines.empty()) << c.elapsedQs;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.elapsedQs;
    EXPECT_EQ(lines[0].level, hx::LogProfile);
    EXPECT_EQ(message(lines[0].text), c.logged);
  }
}

TEST(MonitorCallDuration, KeepsItsOwnCopyOfTheName)
{
  FakeWallClock wall;
  LogCapture log;
  {
    auto name = std::make_unique<std::string>("Session::invoke with a name beyond the short-string buffer");
    MonitorCallDuration byText(name->c_str(), 10);
    MonitorCallDuration byString(*name, 10);
    name->assign(name->size(), 'x');
    name.reset();
    wall.advance(2'000);
  }
  const auto lines = log.take();
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines)
    EXPECT_EQ(message(line.text),
              "call too 'Session::invoke with a name beyond the short-string buffer' lasts for more than 2ms, "
              "(cpu usage 0%, (kernel: 0%, user: 0%))");
}

TEST(MonitorCallDuration, CutsTheTextTo255Characters)
{
  FakeWallClock wall;
  LogCapture log;
  {
    MonitorCallDuration monitor(std::string(300, 'n'), 0);
    wall.advance(1);
  }
  {
    MonitorCallDuration unnamed(static_cast<const char*>(nullptr), 0);
    wall.advance(1);
  }
  const auto lines = log.take();
  ASSERT_EQ(lines.size(), 2u);
  const std::string text = message(lines[0].text);
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text, "call too '" + std::string(245, 'n'));
  EXPECT_EQ(message(lines[1].text), "call too '' lasts for more than 0ms, (cpu usage 0%, (kernel: 0%, user: 0%))");
}

}  // namespace
