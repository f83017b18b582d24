#include "delegate/CallBack.h"
#include "delegate/bind_w_args.h"
#include "support/ThreadSupport.h"
#include "threading/Post.h"
#include "threading/ThreadInfo.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using hx::delegate::bind_w_args;
using namespace hx::testsupport;

struct Target : hx::delegate::CallBack {
  ~Target() override { disconnect_all(); }
  void hit(int n) { sum += n; }
  std::atomic<int> sum{0};
};

TEST(ReceiverWatch, QueuedMethodCallOfAReceiverThatDisconnectedMeanwhileIsDropped)
{
  RunningThread worker;
  Target target;
  Gate blocked, release;
  worker.thread.post(makeCall([&] {
    blocked.open();
    release.wait();
  }));
  ASSERT_TRUE(blocked.wait());
  ASSERT_TRUE(hx::threading::post(Call(bind_w_args(&target, &Target::hit, 1, worker.thread.getHandle(), nullptr))));
  target.disconnect_all();
  ASSERT_TRUE(hx::threading::post(Call(bind_w_args(&target, &Target::hit, 10, worker.thread.getHandle(), nullptr))));
  release.open();
  ASSERT_TRUE(runOn(worker.thread, [] {}));
  // The call made before the disconnection is dropped, the one made after it runs.
  EXPECT_EQ(target.sum, 10);
  // Delivered and gone: the receiver holds no live connection.
  EXPECT_EQ(target.hasConnectedSlots(), 0u);
}

}  // namespace
