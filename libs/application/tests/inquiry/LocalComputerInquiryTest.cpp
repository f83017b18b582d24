// The local computer's inquiry over the stand-in store, with the real
// computer list and look-ups and a read-model maker that records its
// requests: which listed inquiry it selects for the local users, the leave
// told to an inquiry it switches away from, the orphaned entries it
// removes (and keeps while off the server), the renewal of the local
// user's entry, the system-rights veto, its tick on a driven clock; and
// the local users' inquiry state as they follow it.
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/computer/impl/LocalComputerImpl.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "support/InquiryWorld.h"
#include "support/LocalInquiryStates.h"
#include "support/StoreClient.h"
#include "support/TransportTesting.h"
#include "TimeTestSupport.h"
#include "time/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <type_traits>

namespace application::testing {
namespace {

using dm::Inquiry;
using dm::LocalComputerInquiryImpl;

// The process clock on the foundation tests' wall clock, moved in steps it
// takes (below a second each).
struct DrivenWallClock {
  hx::time::testing::FakeWallClock wall;
  void stepMs(std::int64_t ms)
  {
    for (; ms > 0; ms -= 400) {
      wall.advance((ms < 400 ? ms : 400) * 1000);
      hx::time::time_qs();
    }
  }
};

class LocalInquiries : public InquiryWorld {
public:
  using InquiryWorld::customer;
  using InquiryWorld::main;
  using InquiryWorld::shared;
  using InquiryWorld::supporterSide;

  LocalInquiries()
  {
    service::DO_Repository& facade = *customer.facade;
    facade.distributedDO_Repo()->creator().registerType<dm::LoggedOnUser>();
    facade.distributedDO_Repo()->creator().registerType<dm::ConsoleUser>();
    facade.localRepo()->creator().registerType<LocalComputerInquiryImpl>();
    // The real look-ups of the computer's list, for attending too.
    facade.setComputerInquiriesFinder(service::DO_Repository::ComputerInquiriesFinder());
    facade.setInquiryRdModelProjectionMaker(
        [this](const dm::InquiryIdentity& inquiry, const service::DO_Repository::RdModelSuccess& success,
               const service::DO_Repository::Failure& failure) { asked(inquiry, success, failure); });
    pc = keep(customer.obtain<dm::Computer>(main, "Computer~pc1", true));
    customer.computer->pc = pc;
    me = user<dm::LoggedOnUser>(customer);
    console = user<dm::ConsoleUser>(customer);
    customer.computer->loggedOn = me;
    customer.computer->console = console;
    main.drain();
  }
  ~LocalInquiries() override
  {
    if (local) local->onShutdownBegin();
    local.reset();
    main.drain();
  }
  template <class T>
  SmartPtr<T> keep(const SmartPtr<T>& object)
  {
    if (object) made.push_back(SmartPtr<dm::DomainObject>(object.get()));
    return object;
  }

  void start()
  {
    local = customer.facade->createLocalSingleton<LocalComputerInquiryImpl>(
        SmartPtr<dm::LocalComputer>(customer.computer.get()));
    ASSERT_TRUE(local);
    changes.probe = [this] { return current(); };
    local->onChangesNotify(&changes, &ChangeProbe::onChange);
    main.drain();
  }
  // The identity of the current inquiry, "-" for none, and "/" and the
  // participating user's type.
  std::string current() const
  {
    if (!local) return "no object";
    const auto model = local->currentInquiry();
    const auto user = local->myselfWithinInquiry();
    return (model ? std::string(model->identity()) : "-") + "/" + (user ? user->getType() : "-");
  }

  // An inquiry of the supporter's program; `client` attends it from the
  // customer's program (which enters it into the computer's list).
  SmartPtr<Inquiry> inquiry(const std::string& name, const SmartPtr<dm::User>& client)
  {
    const SmartPtr<Inquiry> theirs = keep(supporterSide.createInquiry(main, name));
    if (!theirs) return theirs;
    const SmartPtr<Inquiry> ours = keep(customer.findInquiry(main, name));
    copies[name] = ours;
    if (!client) return theirs;
    Report report;
    if (ours) ours->attendVeryFirstTime(client, report.success(), report.failure());
    main.drain();
    EXPECT_EQ(report.done, 1) << name;
    return theirs;
  }
  // The customer's copy of an inquiry made by `inquiry`.
  SmartPtr<Inquiry> ours(const std::string& name) const
  {
    const auto found = copies.find(name);
    return found == copies.end() ? SmartPtr<Inquiry>() : found->second;
  }
  // Rewrites the strategy of every participant entry of the inquiry, as
  // another program would.
  void strategy(const SmartPtr<Inquiry>& inquiry, const std::string& from, const std::string& to)
  {
    for (const std::string& key : inquiry->get()) {
      if (key.rfind("ClientInInquiryDescription~", 0) != 0) continue;
      std::string text = inquiry->get(key);
      const auto at = text.find("\"" + from + "\"");
      ASSERT_NE(at, std::string::npos) << text;
      text.replace(at, from.size() + 2, "\"" + to + "\"");
      inquiry->setPersistantKey(key, text);
    }
    main.drain();
  }
  SmartPtr<dm::InquiriesImpl> list()
  {
    return keep(customer.obtain<dm::InquiriesImpl>(main, "Inquiries~pc1", true));
  }
  // One membership check, as a change of the computer's list runs it.
  void check()
  {
    if (const auto l = list()) l->notifyChange();
    main.drain();
  }
  // The customer's writes of the user identity key of its entries (the
  // value goes with the values, the log-off rule apart).
  std::size_t renewals() const
  {
    std::size_t n = 0;
    for (const StoreCall& call : shared.callsOf("home-c"))
      for (const auto& [field, value] : call.fields)
        if (field.rfind("UserIdentity~", 0) == 0) ++n;
    return n;
  }

  // The read-model maker: "model <identity>" into the journal; answered
  // at once (posted) unless `holdModels` is set.
  void asked(const dm::InquiryIdentity& inquiry, const service::DO_Repository::RdModelSuccess& success,
             const service::DO_Repository::Failure& failure)
  {
    journal.push_back("model " + std::string(inquiry));
    if (onModelAsked) onModelAsked(inquiry);
    pending.push_back([this, inquiry, success, failure] {
      if (modelError != hx::NoError) {
        if (failure) failure(modelError);
        return;
      }
      SmartPtr<FakeRdModel> model(new FakeRdModel);
      model->id = inquiry;
      model->live = ours(Identity(inquiry).name());
      if (shape) shape(*model);
      models.push_back(model);
      if (success) success(SmartPtr<dm::InquiryRdModelProjection>(model.get()));
    });
    if (!holdModels) answerModels();
  }
  void answerModels()
  {
    auto calls = std::move(pending);
    pending.clear();
    for (auto& call : calls)
      hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(call)));
  }
  using Identity = dm::Identity;

  SmartPtr<dm::Computer> pc;
  SmartPtr<dm::LoggedOnUser> me;
  SmartPtr<dm::ConsoleUser> console;
  SmartPtr<LocalComputerInquiryImpl> local;
  ChangeProbe changes;
  std::vector<std::string> journal;
  std::function<void(const dm::InquiryIdentity&)> onModelAsked;
  // Gives each new read model its state.
  std::function<void(FakeRdModel&)> shape;
  std::vector<boost::function<void()>> pending;
  std::vector<SmartPtr<FakeRdModel>> models;
  std::map<std::string, SmartPtr<Inquiry>> copies;
  bool holdModels = false;
  hx::ErrorID modelError = hx::NoError;
};

TEST_F(LocalInquiries, AnAttendedInquiryBecomesCurrentWithItsUser)
{
  const auto a = inquiry("a", SmartPtr<dm::User>(me.get()));
  ASSERT_TRUE(a);
  // Attending entered it into the computer's list on the server.
  EXPECT_EQ(shared.store().get("Inquiries~pc1").fields.at("Inquiry~a"), "Inquiry~a");
  start();
  EXPECT_EQ(current(), "Inquiry~a/LoggedOnUser");
  EXPECT_TRUE(local->hasCurrentInquiry());
  EXPECT_TRUE(local->withinActiveInquiry());
  EXPECT_EQ(journal, std::vector<std::string>{"model Inquiry~a"});
  EXPECT_GT(changes.changes, 0);
  // Checks of the current inquiry make no second read model.
  check();
  check();
  EXPECT_EQ(journal, std::vector<std::string>{"model Inquiry~a"});
  // The read model's state decides whether it is active.
  ASSERT_EQ(models.size(), 1u);
  models.front()->finished = true;
  EXPECT_FALSE(local->withinActiveInquiry());
  EXPECT_TRUE(local->hasCurrentInquiry());
}

// Without the recording maker the facade's real read-model factory serves
// the local computer's inquiry: the live model of the attended inquiry,
// bound to the customer's copy and its chats, becomes current.
TEST_F(LocalInquiries, TheRealReadModelFactoryMakesTheCurrentInquirysLiveModel)
{
  customer.facade->setInquiryRdModelProjectionMaker({});
  service::LocalDO_Repository& repo = *customer.facade->localRepo();
  repo.creator().registerType<dm::InquiryRdModelProjectionActive>();
  repo.creator().registerType<dm::LogEventToChatService>();
  ASSERT_TRUE(inquiry("a", {}));
  const SmartPtr<Inquiry> mine = ours("a");
  ASSERT_TRUE(mine);
  linkNewChats(customer, *mine);
  ASSERT_FALSE(HasFatalFailure());
  Report report;
  mine->attendVeryFirstTime(SmartPtr<dm::User>(me.get()), report.success(), report.failure());
  main.drain();
  ASSERT_EQ(report.done, 1);
  start();
  EXPECT_EQ(current(), "Inquiry~a/LoggedOnUser");
  EXPECT_TRUE(journal.empty()) << "the recording maker is not asked";
  const auto model = dm::checkedCast<dm::InquiryRdModelProjectionActive>(local->currentInquiry());
  ASSERT_TRUE(model);
  keep(model);
  EXPECT_EQ(model->inquiry(), mine);
  EXPECT_EQ(model->assignedChatIdentity(), mine->chatIdentity());
  EXPECT_EQ(model->supportNotesIdentity(), mine->notesIdentity());
  EXPECT_EQ(model->assignedClientIdentity(), me->userIdentity());
  EXPECT_TRUE(local->withinActiveInquiry());
  // A check of the current inquiry makes no second model.
  check();
  EXPECT_EQ(local->currentInquiry(), SmartPtr<dm::InquiryRdModelProjection>(model.get()));
}

// The real local computer in place of the double: the inquiry object it
// makes for itself follows the list of the record it found, names its own
// logged-on user as the participant, and the user shows the inquiry's
// state; the user's leave gives the inquiry up again.
TEST_F(LocalInquiries, TheRealLocalComputersOwnInquiryObjectFollowsWhatItsUserAttends)
{
  service::LocalDO_Repository& repo = *customer.facade->localRepo();
  repo.remove(SmartPtr<dm::DomainObject>(customer.computer.get()));
  repo.creator().registerType<dm::LocalComputerImpl>();
  shape = [](FakeRdModel& model) { model.fresh = true; };
  const auto real = dm::checkedCast<dm::LocalComputerImpl>(customer.facade->instance<dm::LocalComputer>());
  ASSERT_TRUE(real);
  main.drain();
  ASSERT_TRUE(real->computer());
  const SmartPtr<dm::User> mine(real->loggedOnUserPtr().get());
  ASSERT_TRUE(mine);
  const auto membership = dm::checkedCast<LocalComputerInquiryImpl>(real->localComputerInquiry());
  ASSERT_TRUE(membership);
  EXPECT_FALSE(membership->currentInquiry());

  ASSERT_TRUE(inquiry("a", mine));
  main.drain();
  const auto model = membership->currentInquiry();
  ASSERT_TRUE(model);
  EXPECT_EQ(std::string(model->identity()), "Inquiry~a");
  EXPECT_EQ(membership->myselfWithinInquiry(), mine);
  EXPECT_EQ(std::string(mine->inquiryIdentity()), "Inquiry~a");
  EXPECT_EQ(mine->currentLocalComputerInquiryState(), dm::local_inquiry::cNew);

  ours("a")->leaveByClientItself(mine, dm::Inquiry::Done(), dm::Inquiry::Failure());
  main.drain();
  EXPECT_FALSE(membership->currentInquiry());
  EXPECT_FALSE(membership->myselfWithinInquiry());
}

TEST_F(LocalInquiries, TheConsoleUserTakesPartWhenTheLoggedOnUserDoesNot)
{
  // Both in the console session follow the console and count as one
  // person: without a logged-on user the console user is the one.
  customer.computer->loggedOn.reset();
  ASSERT_TRUE(inquiry("c", SmartPtr<dm::User>(console.get())));
  start();
  EXPECT_EQ(current(), "Inquiry~c/ConsoleUser");
}

TEST_F(LocalInquiries, ASwitchTellsThePreviousInquiryToLetTheUserGoFirst)
{
  ASSERT_TRUE(inquiry("b", SmartPtr<dm::User>(me.get())));
  strategy(supporterSide.findInquiry(main, "b"), "Follow_Console", "Follow_User");
  start();
  ASSERT_EQ(current(), "Inquiry~b/LoggedOnUser");
  // When the new read model is asked for, the user has already left the
  // previous inquiry for the local log-in.
  std::string previousWhenAsked;
  onModelAsked = [this, &previousWhenAsked](const dm::InquiryIdentity& asked) {
    const auto entry = ours("b")->findDescription(SmartPtr<dm::User>(me.get()));
    previousWhenAsked = std::string(asked) + " " +
                        (entry ? std::to_string(static_cast<int>(entry->leaveReason())) : std::string("none"));
  };
  ASSERT_TRUE(inquiry("a", SmartPtr<dm::User>(me.get())));
  check();
  EXPECT_EQ(current(), "Inquiry~a/LoggedOnUser");
  EXPECT_EQ(previousWhenAsked,
            "Inquiry~a " + std::to_string(static_cast<int>(dm::SomebodyLoggedInLocally)));
  EXPECT_FALSE(ours("b")->isClientOfInquiry(SmartPtr<dm::User>(me.get())));
  // Leaving took it out of the computer's list.
  EXPECT_EQ(list()->inquiryTreatments(), dm::IdentitiesBase<dm::Identity>{"Inquiry~a"});
}

TEST_F(LocalInquiries, ANewObjectOfTheLocalUserBecomesTheParticipantAndIsRenewed)
{
  ASSERT_TRUE(inquiry("a", SmartPtr<dm::User>(me.get())));
  start();
  ASSERT_EQ(current(), "Inquiry~a/LoggedOnUser");
  // The logged-on user's object is made anew, under a new address; the
  // entry still names the old one.
  const SmartPtr<dm::LoggedOnUser> again = user<dm::LoggedOnUser>(customer);
  ASSERT_NE(again->getAddr(), me->getAddr());
  customer.computer->loggedOn = again;
  check();
  EXPECT_EQ(local->myselfWithinInquiry().get(), static_cast<dm::User*>(again.get()));
  EXPECT_EQ(journal, std::vector<std::string>{"model Inquiry~a"});
  // The next check renews the entry for the present object.
  check();
  const auto entry = ours("a")->findDescription(SmartPtr<dm::User>(again.get()));
  ASSERT_TRUE(entry);
  EXPECT_EQ(std::string(entry->userIdentity()), again->getAddr());
  EXPECT_EQ(entry->joinReason(), dm::JoinByClientAgain);
  EXPECT_TRUE(entry->isAvailable());
}

TEST_F(LocalInquiries, OrphansGoWhileConnectedAndStayOffTheServer)
{
  ASSERT_TRUE(inquiry("a", SmartPtr<dm::User>(me.get())));
  ASSERT_TRUE(inquiry("gone", SmartPtr<dm::User>()));
  start();
  const auto l = list();
  ASSERT_TRUE(l);
  // Off the server the search finds nothing: nothing is an orphan then.
  customer.kvs->setWorking(false);
  customer.rpc->setConnected(false);
  main.drain();
  l->setPersistantKey("Inquiry~ghost", "Inquiry~ghost");
  main.drain();
  check();
  EXPECT_EQ(l->inquiryTreatments(), (dm::IdentitiesBase<dm::Identity>{"Inquiry~a", "Inquiry~ghost"}));
  EXPECT_EQ(current(), "Inquiry~a/LoggedOnUser");

  // Connected again: the entry whose inquiry is nowhere goes.
  customer.kvs->setWorking(true);
  customer.rpc->setConnected(true);
  main.drain();
  check();
  EXPECT_EQ(l->inquiryTreatments(), dm::IdentitiesBase<dm::Identity>{"Inquiry~a"});
  EXPECT_EQ(current(), "Inquiry~a/LoggedOnUser");

  // An inquiry found and alive stays; once removed from the server it goes.
  l->addInquiryPersistant(ours("gone"));
  main.drain();
  check();
  EXPECT_EQ(l->inquiryTreatments(), (dm::IdentitiesBase<dm::Identity>{"Inquiry~a", "Inquiry~gone"}));
  Answer removed;
  supporterSide.facade->removeServerDOs({dm::Identity("Inquiry~gone")}, [&removed] { ++removed.calls; },
                                        removed.onError());
  main.drain();
  ASSERT_EQ(removed.calls, 1);
  ASSERT_FALSE(removed.failed) << removed.error;
  EXPECT_FALSE(ours("gone")->isAliveOnServer());
  check();
  EXPECT_EQ(l->inquiryTreatments(), dm::IdentitiesBase<dm::Identity>{"Inquiry~a"});
}

TEST_F(LocalInquiries, TheEntryIsRenewedOncePerCheckUntilItIsAvailableAgain)
{
  const auto theirs = inquiry("a", SmartPtr<dm::User>(me.get()));
  ASSERT_TRUE(theirs);
  start();
  ASSERT_EQ(current(), "Inquiry~a/LoggedOnUser");
  const std::size_t alive = renewals();
  check();
  EXPECT_EQ(renewals(), alive) << "an available entry at the present address is not renewed";

  // The identity key went, as after a lost connection.
  const auto entry = theirs->findDescription(SmartPtr<dm::User>(me.get()));
  ASSERT_TRUE(entry);
  theirs->eraseUserIdentity(entry);
  main.drain();
  check();
  EXPECT_EQ(renewals(), alive + 1);
  const auto renewed = ours("a")->findDescription(SmartPtr<dm::User>(me.get()));
  ASSERT_TRUE(renewed);
  EXPECT_TRUE(renewed->isAvailable());
  EXPECT_EQ(std::string(renewed->userIdentity()), me->getAddr());
  EXPECT_EQ(renewed->joinReason(), dm::JoinByClientAgain);
  check();
  check();
  EXPECT_EQ(renewals(), alive + 1);
}

TEST_F(LocalInquiries, WithSystemRightsOnTheHiddenDesktopNoLocalUserTakesPart)
{
  ASSERT_TRUE(inquiry("a", SmartPtr<dm::User>(me.get())));
  struct Row {
    bool system;
    unsigned desktops;
    const char* expected;
  };
  const Row rows[] = {
      {false, 2, "Inquiry~a/LoggedOnUser"},
      {true, 1, "Inquiry~a/LoggedOnUser"},
      {true, 2, "-/-"},
      {true, 3, "-/-"},
      {false, 3, "Inquiry~a/LoggedOnUser"},
  };
  start();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.system) + " " + std::to_string(row.desktops));
    customer.os->system = row.system;
    customer.os->desktops = row.desktops;
    check();
    EXPECT_EQ(current(), row.expected);
  }
}

TEST_F(LocalInquiries, AFailedReadModelClearsTheCurrentInquiryOnly)
{
  ASSERT_TRUE(inquiry("a", SmartPtr<dm::User>(me.get())));
  modelError = hx::sl_ObjectWasRemoved;
  start();
  EXPECT_EQ(current(), "-/LoggedOnUser");
  EXPECT_FALSE(local->hasCurrentInquiry());
  EXPECT_FALSE(local->withinActiveInquiry());
}

TEST_F(LocalInquiries, TheTickChecksAndAfterShutdownNothingActs)
{
  DrivenWallClock clock;
  const auto theirs = inquiry("a", SmartPtr<dm::User>(me.get()));
  ASSERT_TRUE(theirs);
  start();
  ASSERT_EQ(current(), "Inquiry~a/LoggedOnUser");
  // The identity key goes: a change of the inquiry alone runs no check,
  // the next tick does.
  const auto dropIdentity = [&] {
    const auto entry = theirs->findDescription(SmartPtr<dm::User>(me.get()));
    ASSERT_TRUE(entry);
    theirs->eraseUserIdentity(entry);
    main.drain();
  };
  const std::size_t before = renewals();
  dropIdentity();
  EXPECT_EQ(renewals(), before);
  clock.stepMs(LocalComputerInquiryImpl::cTickMs);
  EXPECT_TRUE(sl::testing::waitFor([&] {
    main.drain();
    return renewals() == before + 1;
  }));

  // A read model under way when the object is shut down reaches nothing.
  holdModels = true;
  ASSERT_TRUE(inquiry("b", SmartPtr<dm::User>(me.get())));
  strategy(supporterSide.findInquiry(main, "a"), "Follow_Console", "Follow_User");
  check();
  ASSERT_EQ(pending.size(), 1u);
  local->onShutdownBegin();
  const int heard = changes.changes;
  answerModels();
  main.drain();
  EXPECT_EQ(current(), "Inquiry~a/LoggedOnUser");
  EXPECT_EQ(changes.changes, heard);
  // Neither a list change nor the tick checks any more, for several
  // periods.
  const std::size_t shut = renewals();
  dropIdentity();
  check();
  for (int period = 0; period < 3; ++period) {
    clock.stepMs(LocalComputerInquiryImpl::cTickMs);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < until) main.drain();
  }
  EXPECT_EQ(renewals(), shut);
}

// Which inquiry is selected, each case in a world of its own.
struct SelectionRow {
  const char* name;
  std::function<void(LocalInquiries&)> setUp;
  const char* expected;
};

class LocalSelection : public LocalInquiries, public ::testing::WithParamInterface<SelectionRow> {};

TEST_P(LocalSelection, SelectsTheExpectedInquiry)
{
  GetParam().setUp(*this);
  EXPECT_EQ(current(), GetParam().expected);
}

void attendBoth(LocalInquiries& t);

INSTANTIATE_TEST_SUITE_P(
    Selection, LocalSelection,
    ::testing::Values(
        SelectionRow{"FirstCandidateInOrder",
                     [](LocalInquiries& t) {
                       attendBoth(t);
                       t.start();
                     },
                     "Inquiry~a/LoggedOnUser"},
        SelectionRow{"FollowingTheConsoleDisplaces",
                     [](LocalInquiries& t) {
                       attendBoth(t);
                       t.strategy(t.supporterSide.findInquiry(t.main, "a"), "Follow_Console", "Follow_User");
                       t.start();
                     },
                     "Inquiry~b/LoggedOnUser"},
        SelectionRow{"TheCurrentOneIsKept",
                     [](LocalInquiries& t) {
                       ASSERT_TRUE(t.inquiry("b", SmartPtr<dm::User>(t.me.get())));
                       t.start();
                       ASSERT_TRUE(t.inquiry("a", SmartPtr<dm::User>(t.me.get())));
                       t.check();
                     },
                     "Inquiry~b/LoggedOnUser"},
        SelectionRow{"TheCurrentOneNotFollowingTheConsoleIsDisplaced",
                     [](LocalInquiries& t) {
                       ASSERT_TRUE(t.inquiry("b", SmartPtr<dm::User>(t.me.get())));
                       t.strategy(t.supporterSide.findInquiry(t.main, "b"), "Follow_Console", "Follow_User");
                       t.start();
                       ASSERT_TRUE(t.inquiry("a", SmartPtr<dm::User>(t.me.get())));
                       t.check();
                     },
                     "Inquiry~a/LoggedOnUser"},
        SelectionRow{"AClosedCurrentOneIsGivenUp",
                     [](LocalInquiries& t) {
                       attendBoth(t);
                       t.start();
                       t.supporterSide.findInquiry(t.main, "a")->close();
                       t.check();
                     },
                     "Inquiry~b/LoggedOnUser"},
        SelectionRow{"AClosedOneAloneLeavesNothing",
                     [](LocalInquiries& t) {
                       ASSERT_TRUE(t.inquiry("a", SmartPtr<dm::User>(t.me.get())));
                       t.start();
                       t.supporterSide.findInquiry(t.main, "a")->close();
                       t.check();
                     },
                     "-/-"},
        SelectionRow{"NoClientOfTheListedOne",
                     [](LocalInquiries& t) {
                       ASSERT_TRUE(t.inquiry("x", SmartPtr<dm::User>()));
                       t.list()->addInquiryPersistant(t.ours("x"));
                       t.start();
                     },
                     "-/-"}),
    [](const ::testing::TestParamInfo<SelectionRow>& info) { return std::string(info.param.name); });

void attendBoth(LocalInquiries& t)
{
  ASSERT_TRUE(t.inquiry("a", SmartPtr<dm::User>(t.me.get())));
  ASSERT_TRUE(t.inquiry("b", SmartPtr<dm::User>(t.me.get())));
}

// The local users follow the real local computer's inquiry, which the
// local computer hands out: the user it names as the participant shows the
// current inquiry and its state, every other user shows none. Both kinds
// alike; the computer's other user is the other kind.
template <class Kind>
class UsersFollowTheLocalInquiry : public LocalInquiries {
protected:
  UsersFollowTheLocalInquiry()
  {
    start();
    customer.computer->membership = SmartPtr<dm::LocalComputerInquiry>(local.get());
    // Users bind to the local computer's inquiry when they are made.
    me = user<dm::LoggedOnUser>(customer);
    console = user<dm::ConsoleUser>(customer);
    customer.computer->console = console;
    // Of the same person on this computer the logged-on user would take
    // part: a console user under test is alone until the other arrives.
    customer.computer->loggedOn = consoleUnderTest ? SmartPtr<dm::LoggedOnUser>() : me;
    main.drain();
  }
  ~UsersFollowTheLocalInquiry() override { customer.computer->membership.reset(); }

  static constexpr bool consoleUnderTest = std::is_same_v<Kind, dm::ConsoleUser>;
  SmartPtr<dm::User> self() const
  {
    return consoleUnderTest ? SmartPtr<dm::User>(console.get()) : SmartPtr<dm::User>(me.get());
  }
  SmartPtr<dm::User> other() const
  {
    return consoleUnderTest ? SmartPtr<dm::User>(me.get()) : SmartPtr<dm::User>(console.get());
  }
  // "<inquiry identity>/<state>" as the user shows it.
  static std::string shown(const SmartPtr<dm::User>& user)
  {
    return std::string(user->inquiryIdentity()) + "/" +
           std::to_string(static_cast<int>(user->currentLocalComputerInquiryState()));
  }
  static std::string state(const std::string& inquiry, dm::User::LocalComputerInquiryState value)
  {
    return inquiry + "/" + std::to_string(static_cast<int>(value));
  }
};
using UserKinds = ::testing::Types<dm::LoggedOnUser, dm::ConsoleUser>;
TYPED_TEST_SUITE(UsersFollowTheLocalInquiry, UserKinds);

TYPED_TEST(UsersFollowTheLocalInquiry, TheParticipantShowsTheCurrentInquirysState)
{
  namespace li = dm::local_inquiry;
  const SmartPtr<dm::User> self = this->self();
  const SmartPtr<dm::User> other = this->other();
  const std::string none = this->state("", li::cNone);
  int n = 0;
  for (const LocalInquiryStateRow& row : localInquiryStateRows()) {
    SCOPED_TRACE(row.what);
    const std::string name = "r" + std::to_string(++n);
    this->shape = [&row](FakeRdModel& model) { row.shape(model); };
    ASSERT_TRUE(this->inquiry(name, self));
    this->check();
    ASSERT_EQ(this->current(), "Inquiry~" + name + "/" + self->getType());
    EXPECT_EQ(this->shown(self), this->state("Inquiry~" + name, row.state));
    EXPECT_EQ(this->shown(other), none);

    // Reserved: none holds, the identity stays set and the state stays.
    ASSERT_FALSE(this->models.empty());
    const SmartPtr<FakeRdModel> model = this->models.back();
    model->fresh = model->assigned = model->finished = model->erased = false;
    model->notifyChange();
    this->main.drain();
    EXPECT_EQ(this->shown(self), this->state("Inquiry~" + name, row.state));

    // The user leaves: the inquiry is given up, nothing is shown.
    this->ours(name)->leaveByClientItself(self, dm::Inquiry::Done(), dm::Inquiry::Failure());
    this->main.drain();
    this->check();
    EXPECT_EQ(this->current(), "-/-");
    EXPECT_EQ(this->shown(self), none);
  }

  // Another of the computer's users takes part: nothing is this user's.
  this->shape = [](FakeRdModel& model) { model.fresh = true; };
  ASSERT_TRUE(this->inquiry("s", self));
  this->check();
  ASSERT_EQ(this->shown(self), this->state("Inquiry~s", li::cNew));
  // The other attends another inquiry, under the user's rule (under the
  // console's rule both users of the computer count as one person).
  ASSERT_TRUE(this->inquiry("o", other));
  this->strategy(this->supporterSide.findInquiry(this->main, "o"), "Follow_Console", "Follow_User");
  this->check();
  ASSERT_EQ(this->current(), "Inquiry~s/" + self->getType());
  this->ours("s")->leaveByClientItself(self, dm::Inquiry::Done(), dm::Inquiry::Failure());
  this->main.drain();
  // A console user's other is a logged-on user who comes now.
  if (this->consoleUnderTest) this->customer.computer->loggedOn = this->me;
  this->check();
  EXPECT_EQ(this->current(), "Inquiry~o/" + other->getType());
  EXPECT_EQ(this->shown(self), none);
  EXPECT_EQ(this->shown(other), this->state("Inquiry~o", li::cNew));
}

}  // namespace
}  // namespace application::testing
