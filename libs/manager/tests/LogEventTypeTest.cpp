// Log hooks: which lines the log event gets, on which thread, and receivers
// that go away before their queued call runs.
#include "log/EmptyLog.h"
#include "log/FullLog.h"
#include "log/LogEventType.h"
#include "support/LogTestSupport.h"
#include "support/ThreadSupport.h"
#include "threading/ThreadInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

using hx::FullLog;
using hx::LogEventType;
using hx::testsupport::eventually;
using hx::testsupport::fileContains;
using hx::testsupport::HookRecorder;
using hx::testsupport::LoggingSession;
using hx::testsupport::RunningThread;
using hx::testsupport::tempPath;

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

TEST(LogEvent, ReceiverOfAnotherThreadGetsQueuedCopiesInLineOrder)
{
  RunningThread receiver("hook receiver");
  std::mutex lock;
  std::vector<std::string> got;
  std::atomic<bool> allOnReceiver{true};
  const pthread_t receiverId = receiver.thread.getNativeId();
  const auto id = FullLog::GetLogEvent().connect(
      [&](int, const std::string& text) {
        if (!pthread_equal(pthread_self(), receiverId)) allOnReceiver = false;
        std::lock_guard<std::mutex> guard(lock);
        if (text.find(" : ordered ") != std::string::npos) got.push_back(text.substr(text.find(" : ordered ")));
      },
      receiver.thread.getHandle());
  {
    LoggingSession session(hx::LogToHooks, hx::LogVerbose);
    for (int i = 0; i < 50; ++i) HX_LOG(hx::LogInfo) << "ordered " << i;
  }
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(lock);
    return got.size() == 50;
  }));
  FullLog::GetLogEvent().disconnect(id);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], " : ordered " + std::to_string(i) + "\n");
  EXPECT_TRUE(allOnReceiver);
}

TEST(LogEvent, ReceiverDisconnectedBeforeItsQueuedCallRunsIsNotCalled)
{
  RunningThread receiver("late receiver");
  hx::testsupport::Gate gate;
  ASSERT_TRUE(receiver.thread.post(hx::testsupport::makeCall([&] { gate.wait(); })).second);
  LogEventType event;
  std::atomic<int> calls{0};
  const auto id = event.connect([&](int, const std::string&) { ++calls; }, receiver.thread.getHandle());
  EXPECT_EQ(event.GetNumberSlots(), 1u);
  event.emit(hx::LogError, "queued while blocked");
  EXPECT_TRUE(event.disconnect(id));
  EXPECT_FALSE(event.disconnect(id));
  gate.open();
  ASSERT_TRUE(hx::testsupport::runOn(receiver.thread, [] {}));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(event.GetNumberSlots(), 0u);
}

TEST(LogEvent, ReceiverWhoseThreadHasEndedMissesLines)
{
  LogEventType event;
  std::atomic<int> calls{0};
  {
    RunningThread gone("gone receiver");
    event.connect([&](int, const std::string&) { ++calls; }, gone.thread.getHandle());
  }  // the thread object is destroyed here
  event.emit(hx::LogError, "nobody there");
  EXPECT_EQ(calls, 0);
}

TEST(LogEvent, ReceiverWithoutQueueIsCalledOnTheEmittingThreadAndMayDisconnectItself)
{
  LogEventType event;
  std::vector<std::string> got;
  LogEventType::ConnectionId id = 0;
  id = event.connect(
      [&](int level, const std::string& text) {
        got.push_back(std::to_string(level) + text);
        event.disconnect(id);
      },
      SmartPtr<hx::threading::ThreadInfo>());
  EXPECT_EQ(event.connect(LogEventType::Receiver()), 0u);  // an empty receiver is refused
  event.emit(hx::LogWarning, "once");
  event.emit(hx::LogWarning, "twice");
  EXPECT_EQ(got, std::vector<std::string>{"2once"});
}

TEST(LogEvent, EmptyLogHasASeparateEventThatLoggingNeverEmits)
{
  EXPECT_NE(&hx::EmptyLog::GetLogEvent(), &FullLog::GetLogEvent());
  std::atomic<int> calls{0};
  const auto id = hx::EmptyLog::GetLogEvent().connect([&](int, const std::string&) { ++calls; },
                                                      SmartPtr<hx::threading::ThreadInfo>());
  HookRecorder hooks;
  {
    LoggingSession session(hx::LogToHooks, hx::LogVerbose);
    HX_LOG(hx::LogError) << "only to the real event";
    ASSERT_TRUE(hooks.waitFor("only to the real event"));
  }
  hx::EmptyLog::GetLogEvent().disconnect(id);
  EXPECT_EQ(calls, 0);
}

}  // namespace
