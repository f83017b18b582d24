// Indentation of log text, the stream manipulators and Qt's messages.
#include "log/FullLog.h"
#include "log/LogManipulators.h"
#include "log/QtMessageLog.h"
#include "support/LogTestSupport.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <cerrno>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using hx::FullLog;
using hx::testsupport::HookRecorder;
using hx::testsupport::LoggingSession;

std::string tabs()
{
  std::ostringstream os;
  hx::tab(os);
  return os.str();
}

TEST(LogIndentation, StepsPushAndPopOfTheCallingThread)
{
  EXPECT_EQ(tabs(), "");
  FullLog::incTab(1);  // pushes on an empty stack
  EXPECT_EQ(tabs(), "    ");
  FullLog::incTab(0.5);
  EXPECT_EQ(tabs(), "        ");
  FullLog::pushTab(2);
  EXPECT_EQ(tabs(), "        ");

  std::string otherThread = "unset";
  std::thread([&] { otherThread = tabs(); }).join();
  EXPECT_EQ(otherThread, "");

  FullLog::popTab();
  FullLog::incTab(-1.5);
  EXPECT_EQ(tabs(), "");
  EXPECT_EQ(hx::addCurrentTabs("a\nb"), "a\nb");
  FullLog::incTab(1);
  EXPECT_EQ(hx::addCurrentTabs("a\nb"), "    a\n    b");
  FullLog::popTab();
  FullLog::popTab();  // on an empty stack: nothing
  EXPECT_EQ(tabs(), "");
}

TEST(LogIndentation, PrefixFollowsEveryRunOfLineBreaksExceptAtTheEnd)
{
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"one", ">one"},
      {"one\ntwo", ">one\n>two"},
      {"one\n", ">one\n"},
      {"one\n\n\a\ntwo\athree\n\n", ">one\n\n\a\n>two\a>three\n\n"},
      {"\nlead", ">\n>lead"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(hx::addPrefix(text, ">"), expected) << text;
}

TEST(LogManipulators, LastErrorIsOneStepDeeperOnALineOfItsOwn)
{
  FullLog::pushTab(1);
  std::ostringstream os;
  errno = 13;
  os << "failed" << hx::lastError << "|" << hx::lastSockError;
  FullLog::popTab();
  EXPECT_EQ(os.str(), "failed\n        os error: 13, no description available.|\n"
                      "        os error: 13, no description available.");
  EXPECT_EQ(tabs(), "");
}

TEST(LogManipulators, FactsOfTheMachineAndTheProgram)
{
  std::ostringstream os;
  os << hx::numberProzessors << "|" << hx::currentHardware << "|" << hx::moduleVersion;
  EXPECT_TRUE(std::regex_match(os.str(), std::regex(R"(existing processors: [1-9]\d*, active processors: [1-9]\d*\|\|\d+\.\d+\.\d+\.\d+ \(.+\))")))
      << os.str();

  std::ostringstream modules;
  modules << hx::currentModules;
  EXPECT_EQ(modules.str(), "currentModules(...) for this platform not yet implemented..\n");

  std::ostringstream processes;
  processes << hx::currentProcesses;
  EXPECT_NE(processes.str().find("process: " + std::to_string(getpid()) + ","), std::string::npos);
}

TEST(LogManipulators, SessionStartTimeIsMadeOnceForAllThreads)
{
  std::vector<std::string> texts(8);
  std::vector<std::thread> threads;
  for (auto& text : texts)
    threads.emplace_back([&text] {
      std::ostringstream os;
      os << hx::sessionStartTime;
      text = os.str();
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), 1u);
  EXPECT_FALSE(texts[0].empty());
}

struct QtHandler {
  QtHandler() : previous(qInstallMessageHandler(&hx::logQtMessage)) {}
  ~QtHandler() { qInstallMessageHandler(previous); }
  QtMessageHandler previous;
};

TEST(QtMessageLog, CriticalMessagesBecomeErrorLinesOthersAreIgnored)
{
  HookRecorder hooks;
  LoggingSession session(hx::LogToHooks, hx::LogVerbose);
  const int errors = FullLog::NumberErrors();
  {
    QtHandler handler;
    qWarning("a warning %d", 1);
    qDebug("a debug message");
    qCritical("a critical message %d", 2);
    hx::logQtMessage(QtCriticalMsg, nullptr);
  }
  ASSERT_TRUE(hooks.waitFor("critical message 2"));
  ASSERT_TRUE(hooks.waitFor("LogError:" + std::to_string(errors + 1) + ": Qt: "));
  const auto lines = hooks.lines();
  std::vector<std::string> texts;
  for (const auto& line : lines)
    if (line.text.find(" \r\n") == std::string::npos) texts.push_back(line.text);
  const std::vector<std::string> expected = {
      "LogError:" + std::to_string(errors) + ": Qt: a critical message 2\n",
      "LogError:" + std::to_string(errors + 1) + ": Qt: ",  // no text, no line feed
  };
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(lines.back().level, hx::LogError);
}

}  // namespace
