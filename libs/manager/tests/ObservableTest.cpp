#include "delegate/Observable.h"
#include "support/ThreadSupport.h"
#include "threading/ThreadInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using hx::delegate::CallBack;
using hx::delegate::Observable;
using namespace hx::testsupport;

struct Model : Observable {
  void setName(const std::string& name)
  {
    Notify notify(this);
    notify.copy(mName, name);
  }
  void setAll(const std::string& name, const std::vector<int>& values)
  {
    Notify notify(this);
    notify.copy(mName, name);
    notify.copy(mValues, values);
  }
  std::string mName;
  std::vector<int> mValues;
};

struct Watcher : CallBack {
  ~Watcher() override { disconnect_all(); }
  void changed() { ++calls; }
  std::atomic<int> calls{0};
};

// Runs `fn` as one queued call on the thread and then one more, so that
// everything `fn` queued has run when it returns.
template <class F>
bool runAndDrain(hx::threading::ThreadObj& thread, F&& fn)
{
  return runOn(thread, std::forward<F>(fn)) && runOn(thread, [] {});
}

TEST(Observable, ChangesDuringOneCallGiveOneEmissionAfterThatCall)
{
  RunningThread owner;
  Model model;
  Watcher watcher;
  int callsInside = -1;
  ASSERT_TRUE(runAndDrain(owner.thread, [&] {
    model.changeSignal().connect(&watcher, &Watcher::changed, owner.thread.getHandle());
    model.setName("a");
    model.setName("b");
    model.notifyChange();
    callsInside = watcher.calls;
  }));
  EXPECT_EQ(callsInside, 0);
  EXPECT_EQ(watcher.calls, 1);
}

struct Reentrant : CallBack {
  ~Reentrant() override { disconnect_all(); }
  void changed()
  {
    if (++calls == 1) model->setName("changed inside");
  }
  Model* model = nullptr;
  int calls = 0;
};

TEST(Observable, ChangeReportedWhileTheEmissionRunsQueuesAnotherOne)
{
  RunningThread owner;
  Model model;
  Reentrant watcher;
  watcher.model = &model;
  ASSERT_TRUE(runAndDrain(owner.thread, [&] {
    model.changeSignal().connect(&watcher, &Reentrant::changed, owner.thread.getHandle());
    model.setName("first");
  }));
  ASSERT_TRUE(runOn(owner.thread, [] {}));
  EXPECT_EQ(watcher.calls, 2);
}

TEST(Observable, EachThreadQueuesItsOwnNotificationAndTheLastIsRemembered)
{
  RunningThread one("one"), two("two");
  Model model;
  Watcher watcher;
  model.changeSignal().connect(&watcher, &Watcher::changed);
  Gate release;
  std::uint64_t executedOnTwo = 0;
  // Both queues stay busy, so neither notification starts before the check.
  ASSERT_TRUE(runOn(one.thread, [&] {
    one.thread.post(makeCall([&] { release.wait(); }));
    model.setName("one");
  }));
  ASSERT_TRUE(runOn(two.thread, [&] {
    two.thread.post(makeCall([&] { release.wait(); }));
    executedOnTwo = two.thread.getExecutedCommands();
    model.setName("two");
  }));
  EXPECT_EQ(model.pendingThread(), &two.thread);
  // Queued behind the blocking call: it starts after one more command.
  EXPECT_EQ(model.pendingSequence(), executedOnTwo + 1);
  release.open();
  ASSERT_TRUE(runOn(one.thread, [] {}));
  ASSERT_TRUE(runOn(two.thread, [] {}));
  EXPECT_EQ(watcher.calls, 2);
}

TEST(Observable, NewObserverHearsTheCurrentStateAndTheOthersOnceMore)
{
  RunningThread owner;
  Model model;
  Watcher old, late;
  ASSERT_TRUE(runAndDrain(owner.thread, [&] { model.onChangesNotify(&old, &Watcher::changed); }));
  EXPECT_EQ(old.calls, 1);
  ASSERT_TRUE(runAndDrain(owner.thread, [&] {
    model.onChangesNotify(&late, &Watcher::changed);
    model.setName("x");
  }));
  EXPECT_EQ(old.calls, 2);
  EXPECT_EQ(late.calls, 1);
}

TEST(Observable, PostedNotificationOfAnObjectGoneMeanwhileEmitsNothing)
{
  RunningThread owner;
  Watcher watcher;
  ASSERT_TRUE(runAndDrain(owner.thread, [&] {
    auto* model = new Model;
    model->changeSignal().connect(&watcher, &Watcher::changed);
    model->postNotifyChange();
    delete model;
  }));
  EXPECT_EQ(watcher.calls, 0);
  Model kept;
  kept.changeSignal().connect(&watcher, &Watcher::changed);
  ASSERT_TRUE(runAndDrain(owner.thread, [&] { kept.postNotifyChange(); }));
  ASSERT_TRUE(runOn(owner.thread, [] {}));
  EXPECT_EQ(watcher.calls, 1);
}

TEST(Observable, NotifyGuardEmitsOnlyForRealChangesAndOncePerSetter)
{
  RunningThread owner;
  Model model;
  Watcher watcher;
  model.changeSignal().connect(&watcher, &Watcher::changed);
  struct Step {
    std::string name;
    std::vector<int> values;
    int callsAfter;
  } steps[] = {
      {"", {}, 0},          // equal values
      {"n", {1, 2}, 1},     // two fields changed, one notification
      {"n", {1, 2}, 1},     // equal again
      {"n", {2, 1}, 2},     // same size, other order
      {"n", {2, 1, 0}, 3},  // other size
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(runAndDrain(owner.thread, [&] { model.setAll(step.name, step.values); }));
    EXPECT_EQ(watcher.calls, step.callsAfter) << step.name << " " << step.values.size();
  }
}

TEST(Observable, WithoutObserversNothingIsQueued)
{
  RunningThread owner;
  Model model;
  ASSERT_TRUE(runOn(owner.thread, [&] { model.setName("unobserved"); }));
  EXPECT_EQ(model.pendingThread(), nullptr);
}

}  // namespace
