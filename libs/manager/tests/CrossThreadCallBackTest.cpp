#include "delegate/bind_w_args.h"
#include "support/ThreadSupport.h"
#include "threading/Post.h"
#include "threading/ThreadInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

using hx::delegate::bind_w_args;
using hx::smart_ptr::Obj;
using namespace hx::testsupport;

std::string gSeen;
void remember(const std::string& text, int number) { gSeen = text + ":" + std::to_string(number); }

TEST(CrossThreadCallBack, ArgumentsAreCopiedWhenTheCallIsMade)
{
  RunningThread target;
  std::string text = "before";
  SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(5));
  Call call(bind_w_args(&remember, text, 3, target.thread.getHandle(), done));
  text = "after";
  ASSERT_TRUE(hx::threading::post(call));
  ASSERT_EQ(hx::threading::WaitForObject(done, cLimitMs), 5u);
  EXPECT_EQ(gSeen, "before:3");
}

struct ThreadReceiver : Obj {
  ThreadReceiver() = default;
  explicit ThreadReceiver(hx::threading::ThreadObj* owner) : Obj(owner) {}
  ~ThreadReceiver() override
  {
    deletedOn->store(pthread_self());
    *deleted = true;
  }
  void take(std::string value) { *received = value; }
  std::shared_ptr<std::string> received = std::make_shared<std::string>();
  std::shared_ptr<std::atomic<bool>> deleted = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<pthread_t>> deletedOn = std::make_shared<std::atomic<pthread_t>>();
};

TEST(CrossThreadCallBack, QueuedCallKeepsItsReceiverAliveAndDropsItOnTheExecutingThread)
{
  RunningThread owner;
  auto* receiver = new ThreadReceiver(&owner.thread);
  auto deleted = receiver->deleted;
  auto deletedOn = receiver->deletedOn;
  auto received = receiver->received;
  Gate release;
  ASSERT_TRUE(holdUntilOpened(owner.thread, release));
  {
    SmartPtr<ThreadReceiver> only(receiver);
    ASSERT_TRUE(owner.thread.post(Call(bind_w_args(receiver, &ThreadReceiver::take, std::string("value"), nullptr, nullptr)))
                    .second);
  }
  // Only the queued call holds the receiver now.
  EXPECT_FALSE(*deleted);
  release.open();
  ASSERT_TRUE(runOn(owner.thread, [] {}));
  EXPECT_EQ(*received, "value");
  EXPECT_TRUE(*deleted);
  EXPECT_TRUE(pthread_equal(deletedOn->load(), owner.thread.getNativeId()));
}

TEST(CrossThreadCallBack, ReceiverDyingOnAnotherThreadGetsNothing)
{
  ThreadReceiver* dying = nullptr;
  std::thread other([&] {
    dying = new ThreadReceiver();
    dying->addLifeCycleMark(static_cast<hx::LifeCycleState>(0x8000));
  });
  other.join();
  auto* call = static_cast<hx::delegate::comfort::CrossThreadCallBack*>(
      bind_w_args(dying, &ThreadReceiver::take, std::string("late"), nullptr, nullptr));
  Call hold(call);
  EXPECT_FALSE(call->isDeliverable());
  call->deliver();
  EXPECT_EQ(*dying->received, "");
  EXPECT_EQ(dying->refCount(), 0u);
  hold.reset();
  delete dying;
}

TEST(CrossThreadCallBack, BoundFunctionOutlivesTheCallersFunctionObject)
{
  int sum = 0;
  Call call;
  {
    boost::function<void(int, const std::string&)> add = [&sum](int a, const std::string& b) {
      sum = a + static_cast<int>(b.size());
    };
    call = bind_w_args(add, 40, std::string("ab"));
  }
  call->deliver();
  EXPECT_EQ(sum, 42);

  Call empty(bind_w_args(boost::function<void(int)>(), 1));
  empty->deliver();  // nothing to call, and no failure
  Call none(hx::delegate::wrap(boost::function<void()>()));
  none->deliver();
}

}  // namespace
