// The process-wide signal of session log events as the built model has it:
// one object per process, no replay, a queued copy for a receiver of
// another thread, nothing kept when nobody listens.
#include "domainmodel/log/LogEventService.h"

#include "domainmodel/factories/DM_Builder.h"
#include "policies/SingleThreadPolicy.h"
#include "service/DO_Repository.h"
#include "support/MainThreadQueue.h"
#include "support/TransportTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace dm = application::dm;
using application::testing::MainThreadQueue;

// Records the events it receives with the thread and the address of the
// event object it was handed.
struct Receiver : hx::SingleThreadPolicy, hx::delegate::CallBack {
  ~Receiver() override { disconnect_all(); }
  void onEvent(const dm::LogEvent& event)
  {
    std::lock_guard<std::mutex> lock(guard);
    texts.push_back(event.params.empty() ? std::string() : event.params.front());
    addresses.push_back(&event);
    threads.push_back(std::this_thread::get_id());
  }
  std::size_t count()
  {
    std::lock_guard<std::mutex> lock(guard);
    return texts.size();
  }
  std::mutex guard;
  std::vector<std::string> texts;
  std::vector<const dm::LogEvent*> addresses;
  std::vector<std::thread::id> threads;
};

class LogEventServiceTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(builder.build(nullptr, norvale::STARTED_BY_USER_AS_INTERACTIVE), hx::NoError); }
  void TearDown() override
  {
    builder.tearDownRepositories();
    main.drain();
  }
  SmartPtr<dm::LogEventService> service() { return builder.mDO_Repository->instance<dm::LogEventService>(); }

  MainThreadQueue main;
  dm::DM_Builder builder;
};

TEST_F(LogEventServiceTest, TwoLookUpsGiveOneLocalObjectOfItsType)
{
  const SmartPtr<dm::LogEventService> first = service();
  ASSERT_TRUE(first);
  EXPECT_EQ(service(), first);
  EXPECT_EQ(first->getType(), "LogEventService");
  EXPECT_EQ(first->getVersion(), "1.0");
  EXPECT_EQ(first->getBehaviour(), dm::LocalObject);
  EXPECT_TRUE(first->isCreationDone());
}

TEST_F(LogEventServiceTest, AReceiverConnectedAfterAnEmissionSeesNothingOfItAndAnEventWithoutReceiverIsDropped)
{
  const SmartPtr<dm::LogEventService> events = service();
  events->mLogEvent(dm::LogEvent(dm::LOG_SESSION_PRESENT_STOP, {"before"}));
  main.drain();
  Receiver late;
  events->mLogEvent.connect(&late, &Receiver::onEvent);
  main.drain();
  EXPECT_EQ(late.count(), 0u) << "an earlier event was replayed";
  events->mLogEvent(dm::LogEvent(dm::LOG_SESSION_PRESENT_STOP, {"after"}));
  // A receiver of the emitting thread is called at once.
  EXPECT_EQ(late.texts, std::vector<std::string>{"after"});
  events->mLogEvent.disconnect(&late);
  events->mLogEvent(dm::LogEvent(dm::LOG_SESSION_PRESENT_STOP, {"gone"}));
  main.drain();
  EXPECT_EQ(late.texts.size(), 1u);
}

TEST_F(LogEventServiceTest, AReceiverOfAnotherThreadGetsAQueuedCopyThere)
{
  sl::testing::QueueThread worker("log receiver");
  std::unique_ptr<Receiver> receiver;
  std::thread::id workerId;
  ASSERT_TRUE(worker.run([&] {
    receiver = std::make_unique<Receiver>();
    workerId = std::this_thread::get_id();
  }));
  const SmartPtr<dm::LogEventService> events = service();
  events->mLogEvent.connect(receiver.get(), &Receiver::onEvent, receiver->getThreadInfo());
  {
    dm::LogEvent event(dm::LOG_SESSION_PRESENT_STOP, {"Anna"});
    events->mLogEvent(event);
    // The emitter's object goes at once; the receiver works on its copy.
    event.params = {"changed"};
  }
  ASSERT_TRUE(sl::testing::waitFor([&] { return receiver->count() == 1; }));
  ASSERT_TRUE(worker.run([&] {
    EXPECT_EQ(receiver->texts, std::vector<std::string>{"Anna"});
    EXPECT_EQ(receiver->threads.front(), workerId);
    receiver.reset();
  }));
}

}  // namespace
