// The repository facade: its two set-ups, the guards of the server finds,
// the refusals of the isolated set-up, the server link it reports, typed
// answers of another class, chained steps cut by its end, the shutdown
// signal and the order in which its end shuts the objects down.
#include "domainmodel/inquiry/InquiryIdentity.h"
#include "service/DO_Repository.h"
#include "service/PeriodicUpdaterFactory.h"
#include "support/DistributedObjects.h"
#include "support/FakeKeyValueService.h"
#include "support/FakeRpcService.h"
#include "support/MainThreadQueue.h"
#include "support/StoreClient.h"
#include "support/TestObjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using application::dm::DistributedDO_Base;
using application::dm::DomainObject;
using application::dm::Identity;
using application::service::DO_Repository;
using namespace application::testing;
using Fields = std::map<std::string, std::string>;

std::vector<std::string>& ends()
{
  static std::vector<std::string> log;
  return log;
}

class EndingAccount : public Account {
public:
  void onShutdownBegin() override
  {
    Account::onShutdownBegin();
    ends().push_back("server");
  }
};

class EndingSession : public TestSession {
public:
  void onShutdownBegin() override
  {
    TestSession::onShutdownBegin();
    ends().push_back("distributed");
  }
};

class EndingGadget : public Gadget {
public:
  void onShutdownBegin() override
  {
    Gadget::onShutdownBegin();
    ends().push_back("local");
  }
};

// A factory as the facade's users make them: it hears shutdownEvent and
// looks at the facade while it ends.
struct FactoryDouble : hx::delegate::CallBack {
  DO_Repository* facade = nullptr;
  int shutdowns = 0;
  bool reposAlive = false;
  Answer finishing;
  int lists = 0;
  std::size_t listSize = 99;
  ~FactoryDouble() override { disconnect_all(); }
  void shutdown()
  {
    ++shutdowns;
    ends().push_back("factories");
    reposAlive = facade->serverDO_Repo() && facade->distributedDO_Repo() && facade->localRepo();
    facade->findOnServer(Identity("Account~acme"), finishing.onObject(), finishing.onError());
    facade->findOnServer(std::deque<Identity>{"Account~acme"},
                         [this](const SmartPtr<DO_Repository::ObjectList>& list) {
                           ++lists;
                           listSize = list->size();
                         });
  }
};

class Facade : public ::testing::Test {
protected:
  Facade()
  {
    ends().clear();
    services.registerType("KeyValueService", SmartPtr<service::Service>(kvs.get()));
  }
  ~Facade() override
  {
    facade.reset();
    main.drain();
  }
  void withLink() { services.registerType("RpcService", SmartPtr<service::Service>(rpc.get())); }
  DO_Repository& connected()
  {
    facade.reset(DO_Repository::createConnected_Repository(&services));
    facade->serverDO_Repo()->creator().registerType<Account>();
    facade->serverDO_Repo()->creator().registerType<Archive>();
    facade->distributedDO_Repo()->creator().registerType<TestSession>();
    facade->localRepo()->creator().registerType<Gadget>();
    return *facade;
  }
  DO_Repository& isolated()
  {
    facade.reset(DO_Repository::createIsolated_Repository(&services));
    return *facade;
  }
  void seed(const std::string& key, const Fields& fields) { shared.deliver(shared.store().seed(key, fields, "")); }
  // The answer must wait for the queue.
  void later(const Answer& answer)
  {
    EXPECT_EQ(answer.calls, 0) << "answered inside the call";
    main.drain();
    EXPECT_EQ(answer.calls, 1);
  }

  MainThreadQueue main;
  SharedStore shared;
  SmartPtr<FakeKeyValueService> kvs{new FakeKeyValueService(shared, "home-a")};
  SmartPtr<FakeRpcService> rpc{new FakeRpcService("home-a")};
  service::ServiceRepository services;
  std::unique_ptr<DO_Repository> facade;
};

TEST_F(Facade, TheSetupsOwnTheirRepositories)
{
  DO_Repository& open = connected();
  EXPECT_EQ(open.serviceRepo(), &services);
  EXPECT_TRUE(open.localRepo() && open.distributedDO_Repo() && open.serverDO_Repo());
  EXPECT_TRUE(open.isConstructed());
  EXPECT_FALSE(open.periodicUpdaterFactory()) << "no maker is installed";
  DO_Repository& closed = isolated();
  EXPECT_TRUE(closed.localRepo());
  EXPECT_FALSE(closed.distributedDO_Repo());
  EXPECT_FALSE(closed.serverDO_Repo());
  EXPECT_FALSE(closed.periodicUpdaterFactory());
  EXPECT_TRUE(DO_Repository(&services, static_cast<DO_Repository::SetupProperties>(7)).serverDO_Repo());
}

TEST_F(Facade, TheFactoryComesFromTheInstalledMaker)
{
  struct Made : application::service::PeriodicUpdaterFactory {
    DO_Repository* facade;
    explicit Made(DO_Repository* f) : facade(f) {}
    SmartPtr<application::dm::PeriodicUpdater> instance(const DO_Repository::VersionRange&,
                                                         tirem::COMPONENT_ROLE) override
    {
      return {};
    }
    SmartPtr<application::dm::PeriodicUpdater> instanceWithCurrentProperties() override { return {}; }
  };
  application::service::PeriodicUpdaterFactory::setMaker(
      [](DO_Repository* f) { return SmartPtr<application::service::PeriodicUpdaterFactory>(new Made(f)); });
  DO_Repository& open = connected();
  application::service::PeriodicUpdaterFactory::setMaker({});
  ASSERT_TRUE(open.periodicUpdaterFactory());
  EXPECT_EQ(static_cast<Made*>(open.periodicUpdaterFactory().get())->facade, &open);
  EXPECT_FALSE(isolated().periodicUpdaterFactory());
}

TEST_F(Facade, IdentitiesWithoutTypeOrNameAreWrongParameters)
{
  DO_Repository& open = connected();
  for (const std::string text : {"abc", "x~", "~x"}) {
    Answer answer;
    open.findOnServer(Identity(text), answer.onObject(), answer.onError());
    later(answer);
    EXPECT_EQ(answer.error, hx::hx_WrongParameter) << text;
  }
  EXPECT_TRUE(shared.calls().empty());
  Answer empty;
  open.findOnServer(Identity(""), empty.onObject(), empty.onError());
  later(empty);
  EXPECT_EQ(empty.error, hx::hx_WrongName) << "the empty text goes on to the server repository";
}

TEST_F(Facade, FindsReachTheServerRepository)
{
  DO_Repository& open = connected();
  seed("Account~acme", {{"$type", "Account"}, {"name", "ACME"}});
  Answer plain, locked;
  open.findOnServer(Identity("Account~acme"), plain.onObject(), plain.onError());
  later(plain);
  ASSERT_TRUE(plain.as<Account>());
  EXPECT_EQ(plain.as<Account>()->get("name"), "ACME");
  open.createOnServer(Identity("Account~acme"), locked.onObject(), locked.onError());
  later(locked);
  EXPECT_EQ(locked.object.get(), plain.object.get());
}

TEST_F(Facade, ATypedFindOfAnotherClassIsAWrongType)
{
  DO_Repository& open = connected();
  seed("Account~old", {{"$type", "Archive"}});
  Answer typed;
  open.findOnServer<Account>(
      Identity("Account~old"), [&](const SmartPtr<Account>&) { ++typed.calls; }, typed.onError());
  later(typed);
  EXPECT_EQ(typed.error, hx::sl_WrongType);
}

TEST_F(Facade, TheServerLinkIsReportedWhenThereIsOne)
{
  DO_Repository& open = connected();
  EXPECT_FALSE(open.isConnectedToServer());
  struct Heard : hx::delegate::CallBack {
    int count = 0;
    void onChange() { ++count; }
    ~Heard() override { disconnect_all(); }
  } without, with;
  open.changedConnectionEvent().connect(&without, &Heard::onChange);
  withLink();
  EXPECT_TRUE(open.isConnectedToServer());
  open.changedConnectionEvent().connect(&with, &Heard::onChange);
  rpc->setConnected(false);
  main.drain();
  EXPECT_FALSE(open.isConnectedToServer());
  EXPECT_EQ(with.count, 1);
  EXPECT_EQ(without.count, 0);
}

TEST_F(Facade, TheIsolatedSetupRefusesServerAndDistributedWork)
{
  DO_Repository& closed = isolated();
  Answer find, locked, create, removeServer, removeDistributed;
  closed.findOnServer(Identity("Account~acme"), find.onObject(), find.onError());
  closed.findOnServer(Identity("Account~acme"), "code", locked.onObject(), locked.onError());
  closed.createOnServer(Identity("Account~acme"), create.onObject(), create.onError());
  closed.removeServerDOs(std::deque<Identity>{"Account~acme"}, [] {}, removeServer.onError());
  closed.removeDistributedDO(SmartPtr<DistributedDO_Base>(), [] {}, removeDistributed.onError());
  int lists = 0;
  std::size_t size = 99;
  closed.findOnServer(std::deque<Identity>{"Account~acme"}, [&](const SmartPtr<DO_Repository::ObjectList>& list) {
    ++lists;
    size = list->size();
  });
  EXPECT_FALSE(closed.createDistributed<TestSession>(std::string("x")));
  const std::vector<Answer*> answers{&find, &locked, &create, &removeServer, &removeDistributed};
  for (Answer* answer : answers) EXPECT_EQ(answer->calls, 0) << "answered inside the call";
  EXPECT_EQ(lists, 0);
  main.drain();
  for (Answer* answer : answers) {
    EXPECT_EQ(answer->calls, 1);
    EXPECT_EQ(answer->error, hx::sl_WrongState);
  }
  EXPECT_EQ(lists, 1);
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(shared.calls().empty());
}

TEST_F(Facade, LocalObjectsComeAtOnce)
{
  DO_Repository& open = connected();
  EXPECT_FALSE(open.findLocal<Gadget>());
  const SmartPtr<Gadget> made = open.createLocalSingleton<Gadget>();
  ASSERT_TRUE(made);
  EXPECT_FALSE(open.findLocal<Gadget>()) << "a singleton is not cached";
  const SmartPtr<Gadget> cached = open.instance<Gadget>();
  ASSERT_TRUE(cached);
  EXPECT_EQ(open.findLocal<Gadget>().get(), cached.get());
  EXPECT_FALSE(open.instance<Lens>()) << "not registered";
}

TEST_F(Facade, ADistributedObjectIsMadeAndRemovedThroughTheFacade)
{
  DO_Repository& open = connected();
  const SmartPtr<TestSession> session = open.createDistributed<TestSession>(std::string("Hilfe"));
  ASSERT_TRUE(session);
  EXPECT_EQ(session->title, "Hilfe");
  EXPECT_EQ(session->repository(), &open);
  EXPECT_EQ(shared.methodsOf("home-a").size(), 2u);
  bool done = false;
  open.removeDistributedDO(SmartPtr<DistributedDO_Base>(session.get()), [&] { done = true; }, {});
  main.drain();
  EXPECT_TRUE(done);
  EXPECT_EQ(shared.methodsOf("home-a").back(), "kvs::remove");
}

TEST_F(Facade, DeletingTheFacadeEndsAChainSilently)
{
  DO_Repository& open = connected();
  seed("Account~acme", {{"$type", "Account"}});
  Answer first;
  open.findOnServer(Identity("Account~acme"), first.onObject(), first.onError());
  main.drain();
  ASSERT_TRUE(first.object);
  // The cached object's answer is queued; the facade goes before it runs.
  int steps = 0, errors = 0;
  open.findOnServer(Identity("Account~acme"),
                    open.chain<Account>([&](const SmartPtr<Account>&) { ++steps; }, [&](hx::ErrorID) { ++errors; }),
                    [&](hx::ErrorID) { ++errors; });
  ASSERT_GT(main.pending(), 0u);
  facade.reset();
  main.drain();
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(errors, 0);
}

TEST_F(Facade, AChainGoesOnWithTheObjectInItsClass)
{
  DO_Repository& open = connected();
  seed("Account~acme", {{"$type", "Account"}, {"name", "ACME"}});
  seed("Account~old", {{"$type", "Archive"}});
  std::string name;
  Answer wrong;
  open.findOnServer(Identity("Account~acme"),
                    open.chain<Account>([&](const SmartPtr<Account>& account) { name = account->get("name"); }, {}),
                    {});
  open.findOnServer(Identity("Account~old"),
                    open.chain<Account>([&](const SmartPtr<Account>&) { ++wrong.calls; }, wrong.onError()),
                    wrong.onError());
  main.drain();
  EXPECT_EQ(name, "ACME");
  EXPECT_EQ(wrong.error, hx::sl_WrongType);
}

TEST_F(Facade, TheEndTellsTheFactoriesThenShutsDownServerDistributedAndLocalObjects)
{
  DO_Repository& open = connected();
  open.serverDO_Repo()->creator().registerType<EndingAccount>();
  open.distributedDO_Repo()->creator().registerType<EndingSession>();
  open.localRepo()->creator().registerType<EndingGadget>();
  seed("Account~acme", {{"$type", "Account"}});
  Answer found;
  open.findOnServer(Identity("Account~acme"), found.onObject(), found.onError());
  main.drain();
  ASSERT_TRUE(found.object);
  ASSERT_TRUE(open.createDistributed<TestSession>(std::string("x")));
  ASSERT_TRUE(open.instance<Gadget>());
  FactoryDouble factory;
  factory.facade = &open;
  open.shutdownEvent.connect(&factory, &FactoryDouble::shutdown);
  const hx::AliveCheck token = open.lifesign();
  EXPECT_TRUE(token.isAlive());
  found = Answer();
  facade.reset();
  EXPECT_FALSE(token.isAlive());
  EXPECT_EQ(factory.shutdowns, 1);
  EXPECT_TRUE(factory.reposAlive);
  EXPECT_EQ(ends(), (std::vector<std::string>{"factories", "server", "distributed", "local"}));
  EXPECT_EQ(factory.finishing.calls, 0) << "answered inside the call";
  main.drain();
  EXPECT_EQ(factory.finishing.error, hx::sl_ObjectIsFinishing);
  EXPECT_EQ(factory.lists, 1);
  EXPECT_EQ(factory.listSize, 0u);
}

}  // namespace

TEST_F(Facade, AReadModelComesFromTheInstalledMakerAndWithoutOneFromTheFactory)
{
  DO_Repository& open = connected();
  hx::ErrorID error = hx::NoError;
  int failures = 0;
  const DO_Repository::Failure onError = [&](hx::ErrorID code) {
    ++failures;
    error = code;
  };
  // The factory finds the inquiry first; its failure passes unchanged.
  open.createInquiryRdModelProjection(application::dm::InquiryIdentity("42"), {}, onError);
  EXPECT_EQ(failures, 0) << "answered inside the call";
  main.drain();
  EXPECT_EQ(failures, 1);
  EXPECT_NE(error, hx::tirem_NotImplemented);
  EXPECT_NE(error, hx::NoError);

  std::string asked;
  open.setInquiryRdModelProjectionMaker(
      [&](const application::dm::InquiryIdentity& inquiry, const DO_Repository::RdModelSuccess&,
          const DO_Repository::Failure& failure) {
        asked = inquiry;
        failure(hx::sl_ObjectIsFinishing);
      });
  open.createInquiryRdModelProjection(application::dm::InquiryIdentity("42"), {}, onError);
  EXPECT_EQ(asked, "Inquiry~42");
  EXPECT_EQ(failures, 2);
  EXPECT_EQ(error, hx::sl_ObjectIsFinishing) << "the maker's answer passes unchanged";
}
