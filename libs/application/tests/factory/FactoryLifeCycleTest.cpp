// The life cycle that the factories share, shown with a small factory that
// looks up server-stored accounts: one after the other, in parallel, or not
// at all when its argument is unusable. What it must show: the facade's end
// silences a running job, the self-hold carries a job whose caller let go,
// parallel failures give one error after every answer, an entry that ends
// at once holds nothing, a step called elsewhere runs on the factory's
// thread, and a finished factory goes.
#include "service/DO_Repository.h"
#include "service/private/FactoryLifeCycle.h"
#include "support/FakeKeyValueService.h"
#include "support/MainThreadQueue.h"
#include "support/StoreClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using application::dm::DomainObject;
using application::dm::Identity;
using application::service::DO_Repository;
using application::service::FactoryLifeCycle;
using namespace application::testing;

class LookupFactory : public FactoryLifeCycle {
public:
  static SmartPtr<LookupFactory> create(DO_Repository* facade, int* alive)
  {
    return SmartPtr<LookupFactory>(new LookupFactory(facade, alive));
  }
  ~LookupFactory() override { --*mAlive; }

  // Finds one account; an empty name ends the job at once.
  void findAccount(const std::string& name, const Success& success, const Failure& failure)
  {
    if (name.empty()) return refuse(failure, hx::hx_WrongParameter);
    begin(success, failure);
    objects()->findOnServer(Identity("Account~" + name), bindStep<void(const SmartPtr<DomainObject>&)>(&LookupFactory::found),
                            bindStep<void(hx::ErrorID)>(&LookupFactory::failed));
  }
  // Finds every account at the same time; reports the first one.
  void findAll(const std::vector<std::string>& identities, const Success& success, const Failure& failure)
  {
    begin(success, failure);
    const SmartPtr<hx::delegate::SyncCallbacks> all = collect(&LookupFactory::allFound, &LookupFactory::failed);
    for (const std::string& identity : identities) {
      const boost::function<void()> settled = all->bindSuccess();
      const boost::function<void(hx::ErrorID)> refused = all->bindError();
      objects()->findOnServer(
          Identity(identity),
          [this, identity, settled](const SmartPtr<DomainObject>& object) {
            answers.push_back(identity);
            if (!mFirst) mFirst = object;
            settled();
          },
          [this, identity, refused](hx::ErrorID error) {
            answers.push_back(identity);
            refused(error);
          });
    }
  }
  // A step whose callback a test calls from another thread.
  boost::function<void(int)> recorder() { return bindStep<void(int)>(&LookupFactory::record, std::string("bound")); }
  void start(const Failure& failure) { begin(Success(), failure); }

  std::vector<std::string> answers;
  std::vector<std::pair<int, std::string>> records;
  std::thread::id recordThread;

private:
  LookupFactory(DO_Repository* facade, int* alive) : FactoryLifeCycle(facade), mAlive(alive) { ++*mAlive; }

  void found(const SmartPtr<DomainObject>& object) { succeed(object); }
  void failed(hx::ErrorID error) { fail(error); }
  void allFound() { succeed(mFirst); }
  void record(int value, std::string text)
  {
    recordThread = std::this_thread::get_id();
    records.emplace_back(value, text);
  }

  int* mAlive;
  SmartPtr<DomainObject> mFirst;
};

class LifeCycle : public ::testing::Test {
protected:
  LifeCycle()
  {
    services.registerType("KeyValueService", SmartPtr<service::Service>(kvs.get()));
    facade.reset(DO_Repository::createConnected_Repository(&services));
    facade->serverDO_Repo()->creator().registerType<Account>();
    shared.deliver(shared.store().seed("Account~acme", {{"$type", "Account"}, {"name", "ACME"}}, ""));
    shared.deliver(shared.store().seed("Account~zeta", {{"$type", "Account"}}, ""));
  }
  ~LifeCycle() override
  {
    facade.reset();
    main.drain();
  }

  MainThreadQueue main;
  SharedStore shared;
  SmartPtr<FakeKeyValueService> kvs{new FakeKeyValueService(shared, "home-a")};
  service::ServiceRepository services;
  std::unique_ptr<DO_Repository> facade;
  int alive = 0;
};

TEST_F(LifeCycle, ACallerThatLetsGoAtOnceStillGetsItsAnswerAndTheFactoryGoesAfterIt)
{
  Answer answer;
  LookupFactory::create(facade.get(), &alive)->findAccount("acme", answer.onObject(), answer.onError());
  EXPECT_EQ(alive, 1) << "the self-hold keeps the factory";
  EXPECT_EQ(answer.calls, 0) << "answered inside the call";
  main.drain();
  ASSERT_EQ(answer.calls, 1);
  ASSERT_TRUE(answer.as<Account>());
  EXPECT_EQ(answer.object->getIdentity(), "Account~acme");
  EXPECT_EQ(alive, 0) << "a finished factory is freed";
}

TEST_F(LifeCycle, TheFacadeEndingWhileAJobRunsCallsNeitherCallback)
{
  Answer answer;
  SmartPtr<LookupFactory> factory = LookupFactory::create(facade.get(), &alive);
  factory->findAccount("acme", answer.onObject(), answer.onError());
  ASSERT_TRUE(factory->isRunning());
  facade.reset();
  EXPECT_FALSE(factory->isRunning()) << "shutdown dropped the self-hold";
  main.drain();
  EXPECT_EQ(answer.calls, 0);
  factory.reset();
  main.drain();
  EXPECT_EQ(alive, 0);
}

TEST_F(LifeCycle, TwoFailingParallelStepsGiveOneErrorWithTheFirstAfterEveryAnswer)
{
  Answer answer;
  std::vector<std::string> answersWhenReported;
  SmartPtr<LookupFactory> factory = LookupFactory::create(facade.get(), &alive);
  LookupFactory* watched = factory.get();
  // An identity without a name is refused by the facade at once (posted),
  // a missing entry only after the store answered.
  factory->findAll({"Account~acme", "Account~", "Account~missing", "Account~zeta"}, answer.onObject(),
                   [&](hx::ErrorID error) {
                     answer.onError()(error);
                     answersWhenReported = watched->answers;
                   });
  factory.reset();
  main.drain();
  ASSERT_EQ(answer.calls, 1);
  EXPECT_TRUE(answer.failed);
  EXPECT_EQ(answer.error, hx::hx_WrongParameter);
  EXPECT_EQ(answersWhenReported.size(), 4u) << "reported before every step had answered";
  EXPECT_EQ(alive, 0);
}

TEST_F(LifeCycle, ParallelStepsThatAllSucceedRunTheNextStepOnce)
{
  Answer answer;
  LookupFactory::create(facade.get(), &alive)->findAll({"Account~acme", "Account~zeta"}, answer.onObject(),
                                                       answer.onError());
  main.drain();
  ASSERT_EQ(answer.calls, 1);
  EXPECT_FALSE(answer.failed);
  EXPECT_TRUE(answer.object);
  EXPECT_EQ(alive, 0);
}

TEST_F(LifeCycle, AnEntryThatEndsAtOnceTakesNoSelfHoldAndStillPostsItsError)
{
  Answer answer;
  SmartPtr<LookupFactory> factory = LookupFactory::create(facade.get(), &alive);
  factory->findAccount("", answer.onObject(), answer.onError());
  EXPECT_FALSE(factory->isRunning());
  factory.reset();
  EXPECT_EQ(alive, 0) << "nothing held the factory";
  EXPECT_EQ(answer.calls, 0) << "answered inside the call";
  main.drain();
  ASSERT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.error, hx::hx_WrongParameter);
}

TEST_F(LifeCycle, AFailureWithAnEmptyErrorCallbackCallsNothingAndFreesTheFactory)
{
  Answer answer;
  LookupFactory::create(facade.get(), &alive)->findAccount("missing", answer.onObject(), FactoryLifeCycle::Failure());
  main.drain();
  EXPECT_EQ(answer.calls, 0);
  EXPECT_EQ(alive, 0);
}

TEST_F(LifeCycle, AStepCalledOnAnotherThreadRunsOnTheFactorysThreadAndNotAfterTheEnd)
{
  SmartPtr<LookupFactory> factory = LookupFactory::create(facade.get(), &alive);
  factory->start(FactoryLifeCycle::Failure());
  const boost::function<void(int)> step = factory->recorder();
  std::thread([step] { step(7); }).join();
  EXPECT_TRUE(factory->records.empty()) << "ran on the calling thread";
  main.drain();
  ASSERT_EQ(factory->records.size(), 1u);
  EXPECT_EQ(factory->records[0], std::make_pair(7, std::string("bound")));
  EXPECT_EQ(factory->recordThread, std::this_thread::get_id());

  factory->shutdown();
  step(8);
  std::thread([step] { step(9); }).join();
  main.drain();
  EXPECT_EQ(factory->records.size(), 1u) << "a step ran after the factory disconnected";
}

}  // namespace
