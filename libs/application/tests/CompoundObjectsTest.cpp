// The facade's members that hand compound jobs to factories, the two
// destructions that find first, the local objects made on first use (the
// current remote-access view, the periodic updaters) and the isolated
// set-up's refusals, over the seeded store of the look-ups.
#include "domainmodel/company/CompanyAccountIdentity.h"
#include "domainmodel/company/CompanyAccountNameIdentity.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/impl/RemoteAccessToShowingUser.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/InquiryIdentity.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/session/RemoteAccess.h"
#include "domainmodel/session/SessionIdentity.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/user/UserIdentity.h"
#include "service/PeriodicUpdaterFactory.h"
#include "support/LookupWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using application::service::DO_Repository;
using application::testing::CompoundProcess;
using application::testing::Outcome;
using namespace application::dm;

// A remote-access view under its type name that keeps what the repository
// configures it with and counts the views made (the cache's rules; the
// next case makes the real one).
class ViewDouble : public RemoteAccess {
public:
  static inline int made = 0;
  ViewDouble() { ++made; }
  void set(const SmartPtr<Session>& s) override { session = s; }
  void set(const SmartPtr<User>& u) override { user = u; }
  boost::shared_ptr<service::IRemoteAccessEndpoint> remoteAccessEndpoint() const override { return {}; }
  bool presenterIsAvailable() const override { return false; }
  bool iAmControler() const override { return false; }
  std::string info() const override { return std::string(); }
  bool presenterHasAccessToSecureScreen() const override { return false; }
  SmartPtr<Session> session;
  SmartPtr<User> user;
};

class CompoundObjects : public application::testing::LookupWorld {
protected:
  // The store as a test compares it: every key with its fields.
  std::map<std::string, std::map<std::string, std::string>> dump()
  {
    std::map<std::string, std::map<std::string, std::string>> all;
    for (const auto& view : shared.store().entries())
      all[view.key] = std::map<std::string, std::string>(view.fields.begin(), view.fields.end());
    return all;
  }
  // A program of its own that the test ends while its job waits.
  std::unique_ptr<CompoundProcess> lone()
  {
    auto process = std::make_unique<CompoundProcess>(shared, "home-l");
    application::testing::registerLookupTypes(*process);
    return process;
  }
};

TEST_F(CompoundObjects, EachFactoryJobRunsOnAFactoryOfItsOwnThatIsGoneOnceItReported)
{
  ASSERT_TRUE(session && inquiry);
  const SmartPtr<Chat> chat = newChat(owner);
  ASSERT_TRUE(chat);
  DO_Repository& facade = *owner.facade;
  struct Job {
    const char* name;
    std::function<void(Outcome&)> start;
  };
  const std::vector<Job> jobs = {
      {"createChat", [&](Outcome& o) { facade.createChat(o.onObject<DomainObject>(), o.onError()); }},
      {"findChat", [&](Outcome& o) { facade.findChat(Identity(chat->identity()), o.onObject<DomainObject>(), o.onError()); }},
      {"findCompanyAccountFromCompanyAccountIdentity",
       [&](Outcome& o) {
         facade.findCompanyAccountFromCompanyAccountIdentity(CompanyAccountIdentity("acme"), o.onObject<DomainObject>(),
                                                             o.onError());
       }},
      {"createInquiryRdModelProjection",
       [&](Outcome& o) {
         facade.createInquiryRdModelProjection(inquiry, [n = o.onObject<DomainObject>()](const auto& m) {
           n(SmartPtr<DomainObject>(m.get()));
         }, o.onError());
       }},
      {"createInquiryBySupporterWoSession",
       [&](Outcome& o) {
         facade.createInquiryBySupporterWoSession(SmartPtr<Supporter>(supporter.get()), o.onObject<DomainObject>(),
                                                  o.onError());
       }},
      {"destroyChat",
       [&](Outcome& o) { facade.destroyChat(checkedCast<ChatImpl>(chat), o.onDone(), o.onError()); }},
      {"destroySession", [&](Outcome& o) { facade.destroySession(session, o.onDone(), o.onError()); }},
  };
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.name);
    // The factories a job runs on hear the facade's end while they work;
    // the facade keeps none of them, so none is left once the job reported.
    const std::uint32_t before = facade.shutdownEvent.GetNumberConnectedSlots();
    Outcome outcome;
    job.start(outcome);
    outcome.returned = true;
    main.drain();
    EXPECT_EQ(outcome.successes + outcome.errors, 1);
    EXPECT_EQ(outcome.errors, 0) << outcome.error;
    EXPECT_FALSE(outcome.inside);
    EXPECT_EQ(facade.shutdownEvent.GetNumberConnectedSlots(), before) << "the factory is gone";
  }
}

TEST_F(CompoundObjects, DestroyingASessionByIdentityFindsItFirst)
{
  ASSERT_TRUE(session);
  const auto before = dump();
  Outcome notFound;
  owner.facade->destroySessionByIdentity(SessionIdentity("home-x/Session~9"), notFound.onDone(), notFound.onError());
  main.drain();
  EXPECT_EQ(notFound.successes, 0);
  EXPECT_EQ(notFound.errors, 1);
  EXPECT_NE(notFound.error, hx::NoError);
  EXPECT_EQ(dump(), before) << "nothing was destroyed";

  const std::string name = session->sessionNameIdentity();
  ASSERT_TRUE(CompoundWorld::stored(name));
  Outcome destroyed;
  owner.facade->destroySessionByIdentity(SessionIdentity(session->getAddr()), destroyed.onDone(), destroyed.onError());
  main.drain();
  EXPECT_EQ(destroyed.errors, 0) << destroyed.error;
  EXPECT_EQ(destroyed.successes, 1);
  EXPECT_FALSE(CompoundWorld::stored(name));
  EXPECT_FALSE(CompoundWorld::stored(session->getAddr()));
}

TEST_F(CompoundObjects, DestroyingAChatByIdentityFindsItFirst)
{
  const SmartPtr<Chat> chat = newChat(customer);
  ASSERT_TRUE(chat);
  const std::string name = Identity(chat->identity()).name();
  const auto before = dump();
  Outcome notFound;
  reader.facade->destroyChatByIdentity(Identity("Chat~nothing"), notFound.onDone(), notFound.onError());
  main.drain();
  EXPECT_EQ(notFound.successes, 0);
  EXPECT_EQ(notFound.errors, 1);
  EXPECT_EQ(dump(), before);

  Outcome destroyed;
  reader.facade->destroyChatByIdentity(Identity(chat->identity()), destroyed.onDone(), destroyed.onError());
  main.drain();
  EXPECT_EQ(destroyed.errors, 0) << destroyed.error;
  EXPECT_EQ(destroyed.successes, 1);
  EXPECT_FALSE(CompoundWorld::stored("ChatRecordOnServer~" + name));
  EXPECT_FALSE(CompoundWorld::stored("CurrentPosting~" + name));
}

TEST_F(CompoundObjects, AFacadeEndedWhileTheFindWaitsDestroysNothingAndCallsNeitherCallback)
{
  ASSERT_TRUE(session);
  const SmartPtr<Chat> chat = newChat(customer);
  ASSERT_TRUE(chat);
  const auto before = dump();
  struct Case {
    const char* name;
    std::function<void(DO_Repository&, Outcome&)> start;
  };
  const std::vector<Case> cases = {
      {"destroySessionByIdentity",
       [&](DO_Repository& f, Outcome& o) {
         f.destroySessionByIdentity(SessionIdentity(session->getAddr()), o.onDone(), o.onError());
       }},
      {"destroyChatByIdentity",
       [&](DO_Repository& f, Outcome& o) { f.destroyChatByIdentity(Identity(chat->identity()), o.onDone(), o.onError()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CompoundProcess> process = lone();
    Outcome outcome;
    c.start(*process->facade, outcome);
    process.reset();
    main.drain();
    EXPECT_EQ(outcome.successes + outcome.errors, 0);
  }
  EXPECT_EQ(dump(), before);
}

TEST_F(CompoundObjects, OneRemoteAccessViewPerSessionUntilTheCacheLetsItGo)
{
  ASSERT_TRUE(session);
  reader.facade->localRepo()->creator().registerType<ViewDouble>();
  ViewDouble::made = 0;
  const SmartPtr<User> first(users[0].get()), second(users[1].get());
  SmartPtr<RemoteAccess> view = reader.facade->instanceOfCurrentResource(SmartPtr<Session>(session.get()), first);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->getIdentity(), session->getAddr());
  const auto* double_ = dynamic_cast<ViewDouble*>(view.get());
  ASSERT_TRUE(double_);
  EXPECT_EQ(double_->session.get(), session.get());
  EXPECT_EQ(double_->user.get(), first.get());
  // Another user asking later gets the first user's view.
  EXPECT_EQ(reader.facade->instanceOfCurrentResource(SmartPtr<Session>(session.get()), second).get(), view.get());
  EXPECT_EQ(ViewDouble::made, 1);
  // Held by nobody else, the cache lets it go; the next call makes one.
  view.reset();
  reader.facade->cleanUpCaches();
  const SmartPtr<RemoteAccess> again = reader.facade->instanceOfCurrentResource(SmartPtr<Session>(session.get()), second);
  ASSERT_TRUE(again);
  EXPECT_EQ(ViewDouble::made, 2);
  EXPECT_EQ(dynamic_cast<ViewDouble*>(again.get())->user.get(), second.get());
  EXPECT_FALSE(reader.facade->instanceOfCurrentResource(SmartPtr<Session>(), first));
}

// The same look-up with the real view: made with the session and the
// first user who asked, named by the session's address, and kept for a
// later user.
TEST_F(CompoundObjects, TheRealRemoteAccessViewIsMadeForTheSessionAndTheFirstUser)
{
  ASSERT_TRUE(session);
  reader.facade->localRepo()->creator().registerType<RemoteAccessToShowingUser>();
  const SmartPtr<User> first(users[0].get()), second(users[1].get());
  const SmartPtr<RemoteAccess> view = reader.facade->instanceOfCurrentResource(SmartPtr<Session>(session.get()), first);
  main.drain();
  const auto* real = dynamic_cast<RemoteAccessToShowingUser*>(view.get());
  ASSERT_TRUE(real);
  EXPECT_EQ(real->getIdentity(), session->getAddr());
  EXPECT_EQ(real->sessionPtr().get(), session.get());
  EXPECT_EQ(real->session(), session->getAddr());
  // The reader's user takes no part: nobody presents to him.
  EXPECT_FALSE(real->myselfInSession());
  EXPECT_FALSE(real->presenterIsAvailable());
  EXPECT_EQ(reader.facade->instanceOfCurrentResource(SmartPtr<Session>(session.get()), second).get(), view.get());
  view->onShutdownBegin();
}

// The inquiry's session link, whose own tests answer the facade's compound
// jobs with doubles, through the real factories: the session is made whole
// and finishing it takes it apart again.
TEST_F(CompoundObjects, AnInquirysSessionStartsAndFinishesThroughTheRealFactories)
{
  const SmartPtr<Inquiry> mine = supportersInquiry("f1");
  ASSERT_TRUE(mine);
  Outcome started;
  mine->startSession(application::testing::configuration(logs), SmartPtr<Supporter>(supporter.get()),
                     started.onDone(), started.onError());
  main.drain();
  ASSERT_EQ(started.successes, 1) << started.error;
  ASSERT_FALSE(std::string(mine->assignedSession()).empty());
  std::string name;
  for (const std::string& key : keysWith("SessionName~"))
    if (entry(key)["Inquiry"] == mine->getIdentity()) name = key;
  ASSERT_FALSE(name.empty()) << "the session name names the inquiry";

  Outcome finished;
  mine->finishSession(finished.onDone(), finished.onError());
  main.drain();
  EXPECT_EQ(finished.errors, 0) << finished.error;
  EXPECT_EQ(finished.successes, 1);
  EXPECT_TRUE(std::string(mine->assignedSession()).empty());
  EXPECT_FALSE(CompoundWorld::stored(name)) << "the session factory took the session apart";
}

TEST(PeriodicUpdaters, TheFacadeHandsOnToItsFactoryAndWithoutOneGivesNone)
{
  application::testing::MainThreadQueue main;
  struct Asked : application::service::PeriodicUpdaterFactory {
    std::vector<std::string> calls;
    SmartPtr<PeriodicUpdater> instance(const DO_Repository::VersionRange& versions, tirem::COMPONENT_ROLE role) override
    {
      calls.push_back(versions.first.asString() + "-" + versions.second.asString() + " " + std::to_string(role));
      return {};
    }
    SmartPtr<PeriodicUpdater> instanceWithCurrentProperties() override
    {
      calls.push_back("current");
      return {};
    }
  };
  SmartPtr<Asked> asked(new Asked);
  application::service::PeriodicUpdaterFactory::setMaker(
      [asked](DO_Repository*) { return SmartPtr<application::service::PeriodicUpdaterFactory>(asked.get()); });
  service::ServiceRepository services;
  std::unique_ptr<DO_Repository> connected(DO_Repository::createConnected_Repository(&services));
  std::unique_ptr<DO_Repository> isolated(DO_Repository::createIsolated_Repository(&services));
  application::service::PeriodicUpdaterFactory::setMaker({});
  const DO_Repository::VersionRange range{tirem::VersionInfo("4.2.1.7"), tirem::VersionInfo("4.2.1.8")};
  EXPECT_FALSE(connected->instanceOfPeriodicUpdater(range, tirem::guest));
  EXPECT_FALSE(connected->instanceOfPeriodicUpdaterWithCurrentProperties());
  EXPECT_EQ(asked->calls, (std::vector<std::string>{"4.2.1.7-4.2.1.8 " + std::to_string(tirem::guest), "current"}));
  asked->calls.clear();
  EXPECT_FALSE(isolated->instanceOfPeriodicUpdater(range, tirem::guest));
  EXPECT_FALSE(isolated->instanceOfPeriodicUpdaterWithCurrentProperties());
  EXPECT_TRUE(asked->calls.empty());
}

TEST(IsolatedSetup, EveryServerOrDistributedMemberRefusesAndTheListsAreEmpty)
{
  application::testing::MainThreadQueue main;
  service::ServiceRepository services;
  std::unique_ptr<DO_Repository> owned(DO_Repository::createIsolated_Repository(&services));
  DO_Repository& f = *owned;
  const SmartPtr<Computer> pc(new Computer);
  const SmartPtr<Supporter> supporter(new Supporter);
  const SmartPtr<CompanyAccount> account(new CompanyAccount);
  const SmartPtr<Inquiry> inquiry(new Inquiry);
  const SmartPtr<SessionName> name(new SessionName);
  name->addState(ServerDO::ALIVE_ON_SERVER);
  const SmartPtr<User> user(supporter.get());
  const SmartPtr<DO_Repository::ObjectList> users(new DO_Repository::ObjectList());
  users->push_back(SmartPtr<DomainObject>(user.get()));
  const CompanyAccountIdentity acme("acme");
  const CompanyAccountNameIdentity acmeName("0123456789");
  const UserIdentity someone("home-x/Supporter~1");
  const SessionNameIdentity sn("12345678");
  const InquiryIdentity iq("Inquiry~1");
  const auto any = [](Outcome& o) { return o.onObject<DomainObject>(); };
  const std::vector<std::pair<const char*, std::function<void(Outcome&)>>> refused = {
      {"findOnServer", [&](Outcome& o) { f.findOnServer(Identity("Inquiry~1"), any(o), o.onError()); }},
      {"createOnServer", [&](Outcome& o) { f.createOnServer(Identity("Inquiry~1"), any(o), o.onError()); }},
      {"findUser", [&](Outcome& o) { f.findUser(someone, o.onObject<User>(), o.onError()); }},
      {"findSupporter", [&](Outcome& o) { f.findSupporter(someone, o.onObject<Supporter>(), o.onError()); }},
      {"findComputer", [&](Outcome& o) { f.findComputer(Identity("Computer~pc"), o.onObject<Computer>(), o.onError()); }},
      {"findComputerByUser", [&](Outcome& o) { f.findComputerByUser(user, o.onObject<Computer>(), o.onError()); }},
      {"findComputerByUserIdentity",
       [&](Outcome& o) { f.findComputerByUserIdentity(someone, o.onObject<Computer>(), o.onError()); }},
      {"findWindowsResource",
       [&](Outcome& o) { f.findWindowsResource("home-x/R~1", o.onObject<WindowsSessionResource>(), o.onError()); }},
      {"findWindowsResourceOfUserIdentity",
       [&](Outcome& o) { f.findWindowsResourceOfUserIdentity(someone, o.onObject<WindowsSessionResource>(), o.onError()); }},
      {"findCompanyAccountFromCompanyAccountIdentity",
       [&](Outcome& o) { f.findCompanyAccountFromCompanyAccountIdentity(acme, any(o), o.onError()); }},
      {"findCompanyAccountFromCompanyAccountNameIdentity",
       [&](Outcome& o) { f.findCompanyAccountFromCompanyAccountNameIdentity(acmeName, any(o), o.onError()); }},
      {"findCompanyAccountOfSupporter",
       [&](Outcome& o) { f.findCompanyAccountOfSupporter(supporter, o.onObject<CompanyAccount>(), o.onError()); }},
      {"findCompanyAccountOfUserIdentity",
       [&](Outcome& o) { f.findCompanyAccountOfUserIdentity(someone, o.onObject<CompanyAccount>(), o.onError()); }},
      {"findCompanyAccountOfInquiryOwnerBySessionNameIdentity",
       [&](Outcome& o) {
         f.findCompanyAccountOfInquiryOwnerBySessionNameIdentity(sn, o.onObject<CompanyAccount>(), o.onError());
       }},
      {"findInquiriesFromCompanyAccount", [&](Outcome& o) { f.findInquiriesFromCompanyAccount(account, any(o), o.onError()); }},
      {"findInquiriesArchiveFromCompanyAccount",
       [&](Outcome& o) { f.findInquiriesArchiveFromCompanyAccount(account, any(o), o.onError()); }},
      {"findAssignedComputersFromCompanyAccount",
       [&](Outcome& o) { f.findAssignedComputersFromCompanyAccount(account, any(o), o.onError()); }},
      {"findOrCreateInquiriesFromCompanyAccount",
       [&](Outcome& o) { f.findOrCreateInquiriesFromCompanyAccount(account, any(o), o.onError()); }},
      {"findOrCreateInquiriesArchiveFromCompanyAccountIdentity",
       [&](Outcome& o) { f.findOrCreateInquiriesArchiveFromCompanyAccountIdentity(acme, any(o), o.onError()); }},
      {"findOrCreateAssignedComputersFromCompanyAccountIdentity",
       [&](Outcome& o) { f.findOrCreateAssignedComputersFromCompanyAccountIdentity(acmeName, any(o), o.onError()); }},
      {"findComputerInquiriesByComputer",
       [&](Outcome& o) { f.findComputerInquiriesByComputer(pc, o.onObject<ComputerInquiries>(), o.onError()); }},
      {"findComputerInquiriesByComputerIdentity",
       [&](Outcome& o) {
         f.findComputerInquiriesByComputerIdentity(ComputerIdentity("pc"), o.onObject<ComputerInquiries>(), o.onError());
       }},
      {"findSessionName", [&](Outcome& o) { f.findSessionName(sn, o.onObject<SessionName>(), o.onError()); }},
      {"findInquiry", [&](Outcome& o) { f.findInquiry(name, o.onObject<Inquiry>(), o.onError()); }},
      {"findInquiryByIdentity", [&](Outcome& o) { f.findInquiryByIdentity(iq, o.onObject<Inquiry>(), o.onError()); }},
      {"findSessionByInquiryIdentity",
       [&](Outcome& o) { f.findSessionByInquiryIdentity(iq, o.onObject<Session>(), o.onError()); }},
      {"findSessionBySessionNameIdentity",
       [&](Outcome& o) { f.findSessionBySessionNameIdentity(sn, o.onObject<Session>(), o.onError()); }},
      {"createChat", [&](Outcome& o) { f.createChat(any(o), o.onError()); }},
      {"findChat", [&](Outcome& o) { f.findChat(Identity("Chat~1"), any(o), o.onError()); }},
      {"destroyChatByIdentity", [&](Outcome& o) { f.destroyChatByIdentity(Identity("Chat~1"), o.onDone(), o.onError()); }},
      {"destroySessionByIdentity",
       [&](Outcome& o) { f.destroySessionByIdentity(SessionIdentity("home-x/Session~1"), o.onDone(), o.onError()); }},
      {"createOrFindCompanyAccountForLocalAdmin",
       [&](Outcome& o) { f.createOrFindCompanyAccountForLocalAdmin(acme, any(o), o.onError()); }},
      {"createInquiryBySupporterWoSession",
       [&](Outcome& o) { f.createInquiryBySupporterWoSession(supporter, any(o), o.onError()); }},
      {"createInquiryRdModelProjection",
       [&](Outcome& o) { f.createInquiryRdModelProjection(iq, {}, o.onError()); }},
      {"destroyInquiry", [&](Outcome& o) { f.destroyInquiry(inquiry, o.onDone(), o.onError()); }},
  };
  // Each answer comes after the call returned.
  const auto run = [&](const std::function<void(Outcome&)>& start) {
    Outcome o;
    start(o);
    o.returned = true;
    main.drain();
    EXPECT_FALSE(o.inside);
    return o;
  };
  for (const auto& [member, start] : refused) {
    SCOPED_TRACE(member);
    const Outcome o = run(start);
    EXPECT_EQ(o.successes, 0);
    EXPECT_EQ(o.errors, 1);
    EXPECT_EQ(o.error, hx::sl_WrongState);
  }
  const SmartPtr<InquiriesImpl> list(new InquiriesImpl);
  const std::vector<std::pair<const char*, std::function<void(Outcome&)>>> empty = {
      {"findOnServer of a list", [&](Outcome& o) { f.findOnServer(std::deque<Identity>{Identity("Inquiry~1")}, o.onList()); }},
      {"findUsersOfComputer", [&](Outcome& o) { f.findUsersOfComputer(pc, o.onList(), o.onError()); }},
      {"findWindowsResourceOfUsers", [&](Outcome& o) { f.findWindowsResourceOfUsers(users, o.onList(), o.onError()); }},
      {"findResourcesByComputer", [&](Outcome& o) { f.findResourcesByComputer(pc, o.onList(), o.onError()); }},
      {"findUserWithResourcesByUsers",
       [&](Outcome& o) { f.findUserWithResourcesByUsers(users, o.onPairs(), o.onError()); }},
      {"findUserWithResourcesByComputer",
       [&](Outcome& o) { f.findUserWithResourcesByComputer(pc, o.onPairs(), o.onError()); }},
      {"findInquiriesByComputerInquiries",
       [&](Outcome& o) { f.findInquiriesByComputerInquiries(list, o.onList(), o.onError()); }},
  };
  for (const auto& [member, start] : empty) {
    SCOPED_TRACE(member);
    const Outcome o = run(start);
    EXPECT_EQ(o.errors, 0);
    EXPECT_EQ(o.successes, 1);
    EXPECT_EQ(o.result, "[]");
  }
}

}  // namespace
