// This machine's computer record from the factory, against the local
// service's store behind the key/value stand-in: found under the configured
// name and secret, created under the root of a missing name, the candidate
// names after taken ones (the same every time on a machine with the same
// MAC address), a fresh secret kept before the first attempt, the errors
// that end the job, the bound on the attempts, and the secret kept out of
// the log.
#include "domainmodel/ComputerIdentity.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/product/ProductVersion.h"
#include "service/private/ComputerFactory.h"
#include "support/ComputerNames.h"
#include "support/LogCapture.h"
#include "support/MainThreadQueue.h"
#include "support/SharedStore.h"
#include "support/StoreClient.h"
#include "support/UserWorld.h"

#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <string>
#include <vector>

namespace {

using application::service::ComputerFactory;
using namespace application::dm;
using namespace application::testing;

const char* const cComputerCreate = "kvs::combine_and_rm_w_lockCode";
const char* const cComputerLookup = "kvs::subscribe_w_lockCode";

struct ConfigWrites : hx::delegate::CallBack {
  int count = 0;
  ~ConfigWrites() override { disconnect_all(); }
  void onChange() { ++count; }
};

class ComputerFactoryTest : public ::testing::Test {
protected:
  ComputerFactoryTest()
  {
    for (UserProcess* p : {&a, &b}) {
      p->facade->serverDO_Repo()->creator().registerType<Computer>();
      p->facade->localRepo()->creator().registerType<ProductVersion>();
      p->os->host = "host1";
    }
  }
  ~ComputerFactoryTest() override { main.drain(); }

  // One job, its factory let go by the caller at once; `kept` keeps it.
  Answer run(SmartPtr<ComputerFactory>* kept = nullptr, bool withErrorCallback = true) { return run(a, kept, withErrorCallback); }
  Answer run(UserProcess& p, SmartPtr<ComputerFactory>* kept = nullptr, bool withErrorCallback = true)
  {
    Answer answer;
    SmartPtr<ComputerFactory> factory = ComputerFactory::create(p.facade.get());
    factory->createOrFindComputer(answer.onObject(),
                                  withErrorCallback ? answer.onError() : ComputerFactory::Failure(), factory);
    if (kept) *kept = factory;
    factory.reset();
    main.drain();
    return answer;
  }
  void seed(const std::string& name, const std::string& lock)
  {
    shared.deliver(shared.store().seed("Computer~" + name, {{"$type", "Computer"}, {"$version", "1.0"}}, lock));
  }
  std::vector<StoreCall> callsOf(const std::string& method) const
  {
    std::vector<StoreCall> of;
    for (const StoreCall& call : shared.callsOf("home-a"))
      if (call.method == method) of.push_back(call);
    return of;
  }
  std::vector<std::string> createdKeys() const
  {
    std::vector<std::string> keys;
    for (const StoreCall& call : callsOf(cComputerCreate))
      if (call.fields.count("$type")) keys.push_back(call.key);
    return keys;
  }
  nsvc::KeyValueStore::EntryView entry(const std::string& key)
  {
    for (const auto& view : shared.store().entries())
      if (view.key == key) return view;
    return {};
  }
  std::string version() { return a.facade->instanceOfProductVersion()->fullVersion().asString(); }

  MainThreadQueue main;
  SharedStore shared;
  UserProcess a{shared, "home-a"};
  UserProcess b{shared, "home-b"};
};

TEST_F(ComputerFactoryTest, AConfiguredNameAndSecretTheStoreHoldsAreFoundWithOneLookup)
{
  seed("pc7", "aaaaa-bbbbb");
  a.config->setComputerIdentity(ComputerIdentity("pc7"), "aaaaa-bbbbb");
  ConfigWrites writes;
  a.config->changeSignal().connect(&writes, &ConfigWrites::onChange);

  SmartPtr<ComputerFactory> factory;
  const Answer answer = run(&factory);
  ASSERT_EQ(answer.calls, 1);
  ASSERT_FALSE(answer.failed) << answer.error;
  ASSERT_TRUE(answer.as<Computer>());
  EXPECT_EQ(answer.object->getIdentity(), "Computer~pc7");
  EXPECT_EQ(callsOf(cComputerLookup).size(), 1u);
  EXPECT_EQ(callsOf(cComputerLookup)[0].lockCode, "aaaaa-bbbbb");
  EXPECT_TRUE(createdKeys().empty());
  EXPECT_EQ(writes.count, 0) << "the configuration held the same name and secret";
  EXPECT_EQ(entry("Computer~pc7").fields["CurrentVersion"], version());
  EXPECT_FALSE(version().empty());
  EXPECT_EQ(factory->refCount(), 1u) << "something still holds the finished factory";
  EXPECT_FALSE(factory->isRunning());
}

TEST_F(ComputerFactoryTest, ARecordFoundUnderTheHostNameIsWrittenToTheConfiguration)
{
  a.os->host = "pc8";
  seed("pc8", "ccccc-ddddd");
  a.config->setComputerIdentity(ComputerIdentity(), "ccccc-ddddd");
  const Answer answer = run();
  ASSERT_FALSE(answer.failed) << answer.error;
  EXPECT_EQ(answer.object->getIdentity(), "Computer~pc8");
  EXPECT_TRUE(createdKeys().empty());
  EXPECT_EQ(a.config->getComputerIdentity(), ComputerIdentity("pc8"));
  EXPECT_EQ(a.config->getComputerSecret(), "ccccc-ddddd");
}

TEST_F(ComputerFactoryTest, AMissingConfiguredNameIsCreatedUnderItsRoot)
{
  a.config->setComputerIdentity(ComputerIdentity("office#42"), "eeeee-fffff");
  const Answer answer = run();
  ASSERT_FALSE(answer.failed) << answer.error;
  EXPECT_EQ(answer.object->getIdentity(), "Computer~office");
  EXPECT_EQ(createdKeys(), std::vector<std::string>{"Computer~office"});
  const auto created = entry("Computer~office");
  EXPECT_EQ(created.lockCode, "eeeee-fffff");
  EXPECT_EQ(created.fields.at("UpdateBehaviour"), "[1]");
  EXPECT_EQ(created.fields.at("CurrentVersion"), version());
  EXPECT_EQ(answer.as<Computer>()->updateBehaviour(), Computer::NoAutomaticUpdate);
  EXPECT_EQ(a.config->getComputerIdentity(), ComputerIdentity("office"));
  EXPECT_EQ(a.config->getComputerSecret(), "eeeee-fffff");
}

TEST_F(ComputerFactoryTest, TakenNamesAreFollowedByTheCandidatesOfTheDigitTable)
{
  const std::vector<std::string> candidates = candidatesAfter("desk", a.os->mac, 6);
  seed("desk", "other-lock1");
  for (int i = 0; i < 5; ++i) seed(candidates[i], "other-lock" + std::to_string(i + 2));
  a.config->setComputerIdentity(ComputerIdentity("desk"), "ggggg-hhhhh");

  const Answer answer = run();
  ASSERT_FALSE(answer.failed) << answer.error;
  std::vector<std::string> expected;
  for (const std::string& name : candidates) expected.push_back("Computer~" + name);
  EXPECT_EQ(createdKeys(), expected);
  for (const StoreCall& call : callsOf(cComputerCreate))
    if (call.fields.count("$type")) EXPECT_EQ(call.lockCode, "ggggg-hhhhh") << call.key;
  EXPECT_EQ(answer.object->getIdentity(), "Computer~" + candidates[5]);
  EXPECT_EQ(a.config->getComputerIdentity(), ComputerIdentity(candidates[5]));
  EXPECT_EQ(a.config->getComputerSecret(), "ggggg-hhhhh");
  EXPECT_EQ(entry("Computer~desk").lockCode, "other-lock1") << "a taken record was touched";
}

TEST_F(ComputerFactoryTest, SuggestedNamesKeepTheRootAndRepeatOnTheSameMachine)
{
  const std::vector<std::size_t> digits{0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5};
  SmartPtr<ComputerFactory> first = ComputerFactory::create(a.facade.get());
  SmartPtr<ComputerFactory> second = ComputerFactory::create(a.facade.get());
  const std::vector<std::string> expected = candidatesAfter("desk", a.os->mac, 11);
  for (int attempt = 0; attempt < 12; ++attempt) {
    const std::string name = first->suggestName("desk#77", attempt);
    EXPECT_EQ(second->suggestName("desk", attempt), name) << attempt;
    if (attempt == 0) {
      EXPECT_EQ(name, "desk");
      continue;
    }
    EXPECT_TRUE(std::regex_match(name, std::regex("desk#[0-9]{" + std::to_string(digits[attempt]) + "}")))
        << attempt << " " << name;
    EXPECT_EQ(name, expected[attempt - 1]) << attempt;
  }
  a.os->mac = "00:00:00:00:00:01";
  SmartPtr<ComputerFactory> elsewhere = ComputerFactory::create(a.facade.get());
  std::vector<std::string> other;
  for (int attempt = 1; attempt < 12; ++attempt) other.push_back(elsewhere->suggestName("desk", attempt));
  EXPECT_NE(other, expected) << "another MAC address gave the same names";
}

TEST_F(ComputerFactoryTest, AnEmptyConfigurationGetsTheHostNameAndAFreshSecretBeforeTheFirstAttempt)
{
  const std::regex form("[0-9a-z]{5}-[0-9a-z]{5}");
  Answer answer;
  SmartPtr<ComputerFactory> factory = ComputerFactory::create(a.facade.get());
  factory->createOrFindComputer(answer.onObject(), answer.onError(), factory);
  factory.reset();
  const std::string secret = a.config->getComputerSecret();
  EXPECT_TRUE(std::regex_match(secret, form)) << secret;
  EXPECT_EQ(a.config->getComputerIdentity(), ComputerIdentity("host1"));
  ASSERT_EQ(callsOf(cComputerLookup).size(), 1u) << "the lookup starts inside the call";
  EXPECT_EQ(callsOf(cComputerLookup)[0].key, "Computer~host1");
  EXPECT_EQ(callsOf(cComputerLookup)[0].lockCode, secret);
  main.drain();
  ASSERT_FALSE(answer.failed) << answer.error;
  EXPECT_EQ(answer.object->getIdentity(), "Computer~host1");
  EXPECT_EQ(entry("Computer~host1").lockCode, secret);
  EXPECT_EQ(a.config->getComputerSecret(), secret);

  // Another process on the same machine (the same MAC address) whose job
  // also starts from an empty configuration.
  b.config->setComputerIdentity(ComputerIdentity(), "");
  ASSERT_EQ(b.config->getComputerSecret(), "");
  const Answer again = run(b);
  ASSERT_FALSE(again.failed) << again.error;
  const std::string drawn = b.config->getComputerSecret();
  EXPECT_TRUE(std::regex_match(drawn, form)) << drawn;
  EXPECT_NE(drawn, secret) << "the secret follows from the MAC address";
  EXPECT_EQ(again.object->getIdentity(), "Computer~" + candidatesAfter("host1", b.os->mac, 1)[0]);
}

TEST_F(ComputerFactoryTest, ErrorsOtherThanATakenNameEndTheJobWithOneLogLine)
{
  for (const hx::ErrorID error : {hx::sl_ObjectIsFinishing, hx::sl_ConnectionClosed}) {
    for (const bool withErrorCallback : {true, false}) {
      std::ostringstream name;
      name << error;
      SCOPED_TRACE(name.str() + (withErrorCallback ? " with" : " without") + " error callback");
      a.config->setComputerIdentity(ComputerIdentity("pc9"), "iiiii-jjjjj");
      a.kvs->failNext(cComputerLookup, error);
      norvale::testing::LogCapture log;
      SmartPtr<ComputerFactory> factory;
      const Answer answer = run(&factory, withErrorCallback);
      EXPECT_EQ(answer.calls, withErrorCallback ? 1 : 0);
      if (withErrorCallback) {
        EXPECT_EQ(answer.error, error);
      }
      const auto lines = log.linesWith("stop retryAproveComputerName due to: ");
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].level, hx::LogError);
      std::string text = lines[0].text;
      while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
      ASSERT_GE(text.size(), name.str().size());
      EXPECT_EQ(text.substr(text.size() - name.str().size()), name.str()) << text;
      EXPECT_TRUE(createdKeys().empty());
      EXPECT_EQ(factory->refCount(), 1u);
      EXPECT_FALSE(factory->isRunning());
    }
  }
}

TEST_F(ComputerFactoryTest, AnEndlessSeriesOfTakenNamesStopsAtTheBound)
{
  a.config->setComputerIdentity(ComputerIdentity("busy"), "kkkkk-lllll");
  const int faults = 10 * ComputerFactory::cMaxNameAttempts;
  a.kvs->failNext(cComputerCreate, hx::dl_WrongLockCode, faults);
  norvale::testing::LogCapture log;
  const Answer answer = run();
  ASSERT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.error, hx::dl_WrongLockCode);
  EXPECT_EQ(faults - a.kvs->faultsLeft(cComputerCreate), ComputerFactory::cMaxNameAttempts);
  const auto lines = log.linesWith("stop retryAproveComputerName due to: ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.find("dl_WrongLockCode"), std::string::npos) << lines[0].text;
  EXPECT_EQ(a.config->getComputerSecret(), "kkkkk-lllll");
}

TEST_F(ComputerFactoryTest, TheFacadeEndingWhileTheJobRunsCallsNothing)
{
  a.config->setComputerIdentity(ComputerIdentity("pc10"), "mmmmm-nnnnn");
  Answer answer;
  SmartPtr<ComputerFactory> factory = ComputerFactory::create(a.facade.get());
  factory->createOrFindComputer(answer.onObject(), answer.onError(), factory);
  a.facade.reset();
  main.drain();
  EXPECT_EQ(answer.calls, 0);
  EXPECT_FALSE(factory->isRunning());
  EXPECT_EQ(factory->refCount(), 1u);
}

TEST_F(ComputerFactoryTest, TheSecretAppearsInNoLogLine)
{
  norvale::testing::LogCapture log;
  seed("host1", "other-lock");
  // The first job draws the secret and ends on a broken link with its log
  // line; the second one creates the record under the kept secret.
  a.kvs->failNext(cComputerLookup, hx::sl_ConnectionClosed);
  EXPECT_TRUE(run().failed);
  const std::string secret = a.config->getComputerSecret();
  ASSERT_FALSE(secret.empty());
  const Answer answer = run();
  ASSERT_FALSE(answer.failed) << answer.error;
  EXPECT_EQ(entry(answer.object->getIdentity()).lockCode, secret);
  ASSERT_EQ(log.linesWith("stop retryAproveComputerName").size(), 1u);
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
}

}  // namespace
