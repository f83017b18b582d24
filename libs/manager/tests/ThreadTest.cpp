#include "support/ThreadSupport.h"
#include "threading/Post.h"
#include "threading/ThreadEvent.h"
#include "threading/ThreadInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using hx::threading::Thread;
using hx::threading::ThreadInfo;
using hx::threading::ThreadObj;
using namespace hx::testsupport;

class QuickBody : public Thread {
public:
  QuickBody() : Thread("quick", false, true) {}
  hx::ErrorID OnBeginThread() override
  {
    joinSelf = Join();
    return hx::sl_TimeOut;
  }
  hx::ErrorID joinSelf = hx::NoError;
  static float usage(long qs, std::uint64_t periodQs) { return usageInPercent(qs, periodQs); }
};

TEST(Thread, StartReturnsRunningWithIdentityAndJoinGivesTheResult)
{
  QuickBody thread;
  EXPECT_EQ(thread.Join(), hx::sl_GeneralException) << "nothing launched yet";
  thread.Start();
  EXPECT_TRUE(thread.getState() == Thread::STATE_RUNNING || thread.getState() == Thread::STATE_FINISHED);
  ASSERT_TRUE(thread.getHandle());
  EXPECT_GT(thread.getInternalId(), 1);
  EXPECT_EQ(thread.Join(), hx::sl_TimeOut);
  EXPECT_EQ(thread.joinSelf, hx::sl_GeneralException) << "a thread joining itself must not block";
  EXPECT_EQ(thread.getState(), Thread::STATE_FINISHED);
  EXPECT_EQ(Thread::getThreadByInternalId(thread.getInternalId()), nullptr);
  EXPECT_FALSE(thread.getHandle()->isAlive());
}

TEST(ThreadDeathTest, InternalIdsStartAtTwo)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        RunningThread first("first");
        RunningThread second("second");
        const bool ok = first.thread.getInternalId() == 2 && second.thread.getInternalId() == 3;
        first.thread.FinishThread();
        second.thread.FinishThread();
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

std::mutex gEventsLock;
std::vector<std::pair<pthread_t, Thread::State>> gEvents;

// Records the thread events while it is connected.
class EventRecorder : public hx::delegate::CallBack {
public:
  EventRecorder() { hx::threading::GetThreadEvent().connect(this, &EventRecorder::record); }
  ~EventRecorder() override { disconnect_all(); }

  void record(pthread_t id, Thread::State state)
  {
    std::lock_guard<std::mutex> lock(gEventsLock);
    gEvents.emplace_back(id, state);
  }
};

std::vector<Thread::State> eventsOf(pthread_t id)
{
  std::lock_guard<std::mutex> lock(gEventsLock);
  std::vector<Thread::State> states;
  for (const auto& e : gEvents)
    if (pthread_equal(e.first, id)) states.push_back(e.second);
  return states;
}

class InlineBody : public ThreadObj {
public:
  InlineBody() : ThreadObj("adopted", false, true) {}
  hx::ErrorID OnBeginThread() override { return hx::NoError; }
};

TEST(Thread, LaunchedThreadsRaiseTheThreadEventAdoptedOnesDoNot)
{
  std::optional<EventRecorder> recorder(std::in_place);
  pthread_t launched{};
  {
    RunningThread worker;
    launched = worker.thread.getNativeId();
  }
  EXPECT_EQ(eventsOf(launched), (std::vector<Thread::State>{Thread::STATE_RUNNING, Thread::STATE_FINISHED}));

  {
    // System ids are reused: forget the ended thread's events.
    std::lock_guard<std::mutex> lock(gEventsLock);
    gEvents.clear();
  }
  pthread_t adoptedId{};
  bool registeredAfterBody = false;
  bool registeredAfterEnd = true;
  std::thread host([&] {
    adoptedId = pthread_self();
    InlineBody adopted;
    adopted.AssignCurrentThread();
    adopted.Start();  // the body runs inline
    registeredAfterBody = Thread::currentThread() == &adopted;
    EXPECT_TRUE(adopted.post(makeCall([] {})).second) << "adopted threads keep taking calls";
    adopted.EndForAssignedThread();
    registeredAfterEnd = Thread::currentThread() != nullptr;
  });
  host.join();
  recorder.reset();
  EXPECT_TRUE(registeredAfterBody);
  EXPECT_FALSE(registeredAfterEnd);
  EXPECT_TRUE(eventsOf(adoptedId).empty());
}

TEST(Thread, PostsReachOnlyRegisteredThreadsWithAQueue)
{
  QuickBody plain;
  plain.Start();
  plain.Join();
  ThreadObj hidden("hidden", false, false);
  hidden.Start();
  SmartPtr<ThreadInfo> unknown(new ThreadInfo());
  EXPECT_FALSE(hx::threading::post2thread(plain.getHandle(), makeCall([] {})));
  EXPECT_FALSE(hx::threading::post2thread(hidden.getHandle(), makeCall([] {})));
  EXPECT_FALSE(hx::threading::post2thread(unknown, makeCall([] {})));
  EXPECT_FALSE(hx::threading::post(Call()));
  EXPECT_TRUE(hidden.post(makeCall([] {})).second) << "direct posts need no registry";
  hidden.FinishThread();
}

TEST(Thread, UsageIsCutToTwoDecimals)
{
  EXPECT_FLOAT_EQ(QuickBody::usage(123456, 1000000), 12.34f);
  EXPECT_FLOAT_EQ(QuickBody::usage(99, 1000000), 0.0f);
  EXPECT_FLOAT_EQ(QuickBody::usage(5, 0), 0.0f);
  RunningThread worker("timed");
  EXPECT_FLOAT_EQ(worker.thread.cpuUsageInPercent(Thread::TIMING_USER), 0.0f) << "not measured here";
  std::ostringstream line;
  worker.thread.dumpTiming(line);
  EXPECT_EQ(line.str().find("0% ($0x"), 0u) << line.str();
  EXPECT_NE(line.str().find(", 'timed', user: 0%, kernel: 0%)"), std::string::npos) << line.str();
}

TEST(ThreadInfo, PrintsUnregisteredThreadsWithoutNumberAndObject)
{
  ThreadInfo unknown;
  std::ostringstream text;
  text << unknown;
  EXPECT_EQ(text.str().find("ThreadInfo { sysid:0x"), 0u) << text.str();
  EXPECT_NE(text.str().find(" id=-1 instance=0x0}"), std::string::npos) << text.str();
  EXPECT_EQ(unknown.GetThreadObj(), nullptr);
  EXPECT_FALSE(unknown.isAlive());

  RunningThread worker;
  std::ostringstream known;
  known << *worker.thread.getHandle();
  EXPECT_NE(known.str().find(" id=" + std::to_string(worker.thread.getInternalId()) + " instance=0x"),
            std::string::npos);
  EXPECT_EQ(worker.thread.getHandle()->GetThreadObj(), &worker.thread);
  EXPECT_TRUE(worker.thread.getHandle()->isAlive());
}

}  // namespace

namespace {

// The id is asked of the system once; a forked child must still see its own.
TEST(Thread, AForkedChildReportsItsOwnProcessId)
{
  const long parent = hx::threading::GetCurrentProcessID();
  ASSERT_EQ(parent, static_cast<long>(getpid()));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const long seen = hx::threading::GetCurrentProcessID();
    _exit(seen == static_cast<long>(getpid()) && seen != parent ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child reported its parent's id";
  EXPECT_EQ(hx::threading::GetCurrentProcessID(), parent);
}

}  // namespace
