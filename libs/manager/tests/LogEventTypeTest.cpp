// Log hooks: which lines the log event gets, on which thread, and what a
// receiver logs from inside the event.
#include "log/EmptyLog.h"
#include "log/FullLog.h"
#include "log/LogEventType.h"
#include "support/LogTestSupport.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using hx::FullLog;
using hx::testsupport::eventually;
using hx::testsupport::fileContains;
using hx::testsupport::HookRecorder;
using hx::testsupport::LoggingSession;
using hx::testsupport::RunningThread;
using hx::testsupport::tempPath;

bool contains(const std::vector<HookRecorder::Line>& lines, const std::string& part)
{
  for (const auto& line : lines)
    if (line.text.find(part) != std::string::npos) return true;
  return false;
}

TEST(LogEvent, HooksBitDecidesWhetherReceiversGetLines)
{
  for (const bool hooksOn : {true, false}) {
    const std::string path = tempPath(hooksOn ? "on.txt" : "off.txt");
    HookRecorder hooks;
    LoggingSession session(hx::LogToFile | (hooksOn ? hx::LogToHooks : 0), hx::LogVerbose, path);
    HX_LOG(hx::LogError) << "hooked line";
    ASSERT_TRUE(eventually([&] { return fileContains(path, "hooked line"); }));
    if (hooksOn) {
      ASSERT_TRUE(hooks.waitFor("hooked line"));
    }
    EXPECT_EQ(hooks.lines().empty(), !hooksOn);
  }
}

TEST(LogEvent, LinesWithoutReceiversStillReachTheFile)
{
  const std::string path = tempPath("unhooked.txt");
  LoggingSession session(hx::LogToFile | hx::LogToHooks, hx::LogVerbose, path);
  ASSERT_EQ(FullLog::GetLogEvent().GetNumberConnectedSlots(), 0u);
  HX_LOG(hx::LogError) << "nobody listens";
  EXPECT_TRUE(eventually([&] { return fileContains(path, "nobody listens"); }));
}

TEST(LogEvent, ReceiverOfAnotherThreadGetsQueuedCopiesInLineOrder)
{
  RunningThread receiver("hook receiver");
  HookRecorder hooks(receiver.thread.getHandle());
  {
    LoggingSession session(hx::LogToHooks, hx::LogVerbose);
    for (int i = 0; i < 50; ++i) HX_LOG(hx::LogInfo) << "ordered " << i << ";";
  }
  ASSERT_TRUE(hooks.waitFor("ordered 49;"));
  int next = 0;
  for (const auto& line : hooks.lines()) {
    EXPECT_TRUE(pthread_equal(line.thread, receiver.thread.getNativeId()));
    const auto at = line.text.find(" : ordered ");
    if (at == std::string::npos) continue;
    EXPECT_EQ(line.text.substr(at), " : ordered " + std::to_string(next) + ";\n");
    ++next;
  }
  EXPECT_EQ(next, 50);
}

// Logs a line of its own for every line it receives.
struct EchoingReceiver : hx::delegate::CallBack {
  ~EchoingReceiver() override { disconnect_all(); }
  void take(int, const std::string& text)
  {
    if (text.find("trigger") == std::string::npos) return;
    ++calls;
    HX_LOG(hx::LogError) << "echo from hook";
  }
  std::atomic<int> calls{0};
};

TEST(LogEvent, LineWrittenFromAReceiverOnTheContainersThreadIsDropped)
{
  HookRecorder hooks;
  EchoingReceiver echo;
  FullLog::GetLogEvent().connect(&echo, &EchoingReceiver::take);
  {
    LoggingSession session(hx::LogToHooks, hx::LogVerbose);
    HX_LOG(hx::LogError) << "trigger";
    ASSERT_TRUE(hooks.waitFor("trigger"));
  }  // LogExit writes whatever the receiver might have queued
  EXPECT_EQ(echo.calls, 1);
  EXPECT_FALSE(contains(hooks.lines(), "echo from hook"));
}

TEST(LogEvent, LineWrittenFromAReceiverOnItsOwnThreadIsAnOrdinaryLine)
{
  RunningThread receiverThread("echoing receiver");
  HookRecorder hooks;
  EchoingReceiver echo;
  FullLog::GetLogEvent().connect(&echo, &EchoingReceiver::take, receiverThread.thread.getHandle());
  LoggingSession session(hx::LogToHooks, hx::LogVerbose);
  HX_LOG(hx::LogError) << "trigger";
  EXPECT_TRUE(hooks.waitFor("echo from hook"));
  echo.disconnect_all();
}

TEST(LogEvent, EmptyLogHasASeparateEventThatLoggingNeverEmits)
{
  EXPECT_NE(&hx::EmptyLog::GetLogEvent(), &FullLog::GetLogEvent());
  HookRecorder hooks;
  HookRecorder emptyLogHooks(SmartPtr<hx::threading::ThreadInfo>(), hx::EmptyLog::GetLogEvent());
  {
    LoggingSession session(hx::LogToHooks, hx::LogVerbose);
    HX_LOG(hx::LogError) << "only to the real event";
    ASSERT_TRUE(hooks.waitFor("only to the real event"));
  }
  EXPECT_TRUE(emptyLogHooks.lines().empty());
}

}  // namespace
