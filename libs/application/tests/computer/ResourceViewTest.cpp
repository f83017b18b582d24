// The resource views over scripted log-on session resources: how a view of
// a computer and a view of a supporter choose a resource by session number
// and rights, which address of a pair they give, how their session actions
// report, and how each keeps its process addresses.
#include "computer/support/ScriptedResources.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/impl/ComputerResources.h"
#include "domainmodel/computer/impl/SupporterResources.h"
#include "support/MainThreadQueue.h"
#include "computer/support/ResourceWorld.h"
#include "support/UserKinds.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using application::dm::AttachOptions;
using application::dm::ComputerResources;
using application::dm::CurrentResource;
using application::dm::DistributedDO_Base;
using application::dm::ExecutableOptions;
using application::dm::ExecutableOptionsEx;
using application::dm::SupporterResources;
using application::testing::CallLog;
using application::testing::ChangeCount;
using application::testing::ScriptedResource;
using hx::threading::LOGON_SESSION_ID;

LOGON_SESSION_ID session(int number) { return static_cast<LOGON_SESSION_ID>(number); }

// What a session action reported, counted at each step.
struct ActionReports {
  int done = 0;
  std::vector<std::string> uids;
  std::vector<hx::ErrorID> errors;
  CurrentResource::Done onDone()
  {
    return [this] { ++done; };
  }
  CurrentResource::PsStarted onStarted()
  {
    return [this](const std::string& uid) { uids.push_back(uid); };
  }
  CurrentResource::Failure onError()
  {
    return [this](hx::ErrorID error) { errors.push_back(error); };
  }
  int total() const { return done + static_cast<int>(uids.size() + errors.size()); }
};

class ResourceViews : public ::testing::Test {
protected:
  ~ResourceViews() override
  {
    for (const SmartPtr<CurrentResource>& view : views) view->onShutdownBegin();
    for (const SmartPtr<ScriptedResource>& made : resources) made->onShutdownBegin();
    main.drain();
  }

  SmartPtr<ScriptedResource> resource(const std::string& tag, int number, bool system, bool synced = true)
  {
    SmartPtr<ScriptedResource> made(new ScriptedResource(log, tag, number, system));
    made->setSyncState(synced ? DistributedDO_Base::cInSync : DistributedDO_Base::ENTRY_ALIVE);
    made->onCreationDone();
    resources.push_back(made);
    return made;
  }
  // A view of the computer "pc" over the resources, in that order; local
  // when this process is known to run on "pc".
  SmartPtr<ComputerResources> computerView(const std::vector<SmartPtr<ScriptedResource>>& listed, bool local)
  {
    SmartPtr<ComputerResources> view(new ComputerResources);
    SmartPtr<application::dm::Computer> pc(new application::dm::Computer);
    pc->setIdentity("Computer~pc");
    view->set(pc);
    view->set(pairsOf(listed));
    view->onCreationDone();
    if (local) view->onComputerFound(SmartPtr<application::dm::DomainObject>(pc.get()));
    views.push_back(SmartPtr<CurrentResource>(view.get()));
    main.drain();
    return view;
  }
  SmartPtr<ComputerResources::List> pairsOf(const std::vector<SmartPtr<ScriptedResource>>& listed)
  {
    SmartPtr<ComputerResources::List> list(new ComputerResources::List);
    for (const auto& made : listed)
      list->push_back({SmartPtr<application::dm::User>(), SmartPtr<application::dm::WindowsSessionResource>(made.get())});
    return list;
  }
  // A supporter's view of his resource, made on behalf of a user on the
  // supporter's computer (local) or on another one.
  SmartPtr<SupporterResources> supporterView(const SmartPtr<ScriptedResource>& own, bool local)
  {
    SmartPtr<application::testing::SupporterKind> supporter(new application::testing::SupporterKind);
    supporter->computerUUID(application::dm::UUID(std::string("uuid-supporter")));
    SmartPtr<application::testing::LoggedOnUserKind> user(new application::testing::LoggedOnUserKind);
    user->computerUUID(application::dm::UUID(std::string(local ? "uuid-supporter" : "uuid-customer")));
    users.push_back(SmartPtr<application::dm::User>(supporter.get()));
    users.push_back(SmartPtr<application::dm::User>(user.get()));
    SmartPtr<SupporterResources> view(new SupporterResources);
    view->set(SmartPtr<application::dm::WindowsSessionResource>(own.get()));
    view->set(SmartPtr<application::dm::Supporter>(supporter.get()));
    view->onCreationDone();
    view->setOwnUser(SmartPtr<application::dm::User>(user.get()));
    views.push_back(SmartPtr<CurrentResource>(view.get()));
    main.drain();
    return view;
  }
  // Both kinds over one resource, for the rules they share.
  std::vector<SmartPtr<CurrentResource>> bothKinds(const SmartPtr<ScriptedResource>& only, bool local)
  {
    return {SmartPtr<CurrentResource>(computerView({only}, local).get()),
            SmartPtr<CurrentResource>(supporterView(only, local).get())};
  }
  static std::string hostOf(const sl::Url& url) { return url.getServer(); }

  application::testing::MainThreadQueue main;
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  std::vector<SmartPtr<ScriptedResource>> resources;
  std::vector<SmartPtr<CurrentResource>> views;
  std::vector<SmartPtr<application::dm::User>> users;
};

// ---- the common view -------------------------------------------------------

TEST_F(ResourceViews, NoResourceOfTheSessionReportsConnectionClosedFromTheQueueAndSendsNothing)
{
  for (const SmartPtr<CurrentResource>& view : bothKinds(resource("a", 1, false), false)) {
    SCOPED_TRACE(view->getType());
    ActionReports reports;
    view->logoff(session(2), reports.onDone(), reports.onError());
    EXPECT_EQ(reports.total(), 0) << "reported inside the call";
    main.drain();
    EXPECT_EQ(reports.errors, std::vector<hx::ErrorID>{hx::sl_ConnectionClosed});
    EXPECT_EQ(reports.done, 0);
    EXPECT_TRUE(view->findRemoteControlUrl(session(2)).getServer().empty());
    EXPECT_EQ(view->findRemoteControlUrl(session(2)).getPortAsInt(), 0);
  }
  EXPECT_TRUE(log->empty()) << log->front();
}

TEST_F(ResourceViews, OnlyASystemResourceServesEverythingButClipboardAndPointer)
{
  for (const SmartPtr<CurrentResource>& view : bothKinds(resource("sys", 1, true), false)) {
    SCOPED_TRACE(view->getType());
    EXPECT_TRUE(view->findSystemClipboardUrl(session(1)).getServer().empty());
    EXPECT_TRUE(view->findPointerMouseUrl(session(1)).getServer().empty());
    EXPECT_EQ(hostOf(view->findAppSharingUrl(session(1))), "srv-sys");
    EXPECT_EQ(hostOf(view->findRemoteControlUrl(session(1))), "srv-sys");
    EXPECT_EQ(view->findSftpServerUrl(session(1)).getServer(), "sftp-sys");
    log->clear();
    ActionReports reports;
    view->reboot(session(1), "bye", 30, reports.onDone(), reports.onError());
    view->logoff(session(1), reports.onDone(), reports.onError());
    view->ctrlAltDel(session(1), reports.onDone(), reports.onError());
    view->enableZUD_forConsole(session(1), reports.onDone(), reports.onError());
    view->enableZUD_afterReboot(session(1), reports.onDone(), reports.onError());
    EXPECT_EQ(reports.total(), 0) << "reported inside the call";
    main.drain();
    EXPECT_EQ(*log, (CallLog{"sys:reboot(bye,30)", "sys:logoff()", "sys:ctrlAltDel()", "sys:enableZUD_forConsole()",
                             "sys:enableZUD_afterReboot()"}));
    EXPECT_EQ(reports.done, 5);
    EXPECT_TRUE(reports.errors.empty());
  }
}

TEST_F(ResourceViews, WithBothKindsActionsAndScreenUseTheSystemOneSftpClipboardAndPointerTheUserOne)
{
  const auto view = computerView({resource("user", 1, false), resource("sys", 1, true)}, false);
  EXPECT_EQ(hostOf(view->findAppSharingUrl(session(1))), "srv-sys");
  EXPECT_EQ(hostOf(view->findRemoteControlUrl(session(1))), "srv-sys");
  EXPECT_EQ(hostOf(view->findSystemClipboardUrl(session(1))), "srv-user");
  EXPECT_EQ(hostOf(view->findPointerMouseUrl(session(1))), "srv-user");
  EXPECT_EQ(view->findSftpServerUrl(session(1)).getServer(), "sftp-user");
  ActionReports reports;
  view->ctrlAltDel(session(1), reports.onDone(), reports.onError());
  ExecutableOptions options;
  options.executable = "/bin/true";
  options.logonSessionId = session(1);
  view->runAsDetached(options, 0, reports.onDone(), reports.onError());
  main.drain();
  EXPECT_EQ(*log, (CallLog{"sys:ctrlAltDel()", "sys:runAs(/bin/true,0)"}));
  EXPECT_EQ(reports.done, 2);
}

TEST_F(ResourceViews, ALocalViewGivesLocalAddressesARemoteOneThoseThroughTheServer)
{
  const auto shared = resource("u", 1, false);
  for (const bool local : {true, false}) {
    for (const SmartPtr<CurrentResource>& view : bothKinds(shared, local)) {
      SCOPED_TRACE(view->getType() + (local ? " local" : " remote"));
      EXPECT_EQ(view->resourcesAreLocal(), local);
      const std::string host = local ? "127.0.0.1" : "srv-u";
      EXPECT_EQ(hostOf(view->findSystemClipboardUrl(session(1))), host);
      EXPECT_EQ(hostOf(view->findAppSharingUrl(session(1))), host);
      EXPECT_EQ(hostOf(view->findRemoteControlUrl(session(1))), host);
      EXPECT_EQ(hostOf(view->findPointerMouseUrl(session(1))), host);
      EXPECT_EQ(view->findAppSharingUrl(session(1)).getPortAsInt(), 2);
      // The SFTP address is given as the resource has it, near or far.
      EXPECT_EQ(view->findSftpServerUrl(session(1)).getServer(), "sftp-u");
    }
  }
}

TEST_F(ResourceViews, SuccessValuesEmptyCallbacksAndTheSessionOfTheOptions)
{
  const auto one = resource("one", 1, false);
  const auto three = resource("three", 3, false);
  for (const SmartPtr<CurrentResource>& view : {SmartPtr<CurrentResource>(computerView({one, three}, false).get()),
                                                SmartPtr<CurrentResource>(supporterView(three, false).get())}) {
    SCOPED_TRACE(view->getType());
    log->clear();
    ActionReports reports;
    // Without a success callback a success is silent.
    view->reboot(session(3), "now", 0, CurrentResource::Done(), reports.onError());
    ExecutableOptionsEx attached;
    attached.executable = "/bin/cat";
    attached.logonSessionId = session(3);
    view->runAsAttached(attached, AttachOptions(), reports.onStarted(), reports.onError());
    view->runAsAttached(attached, AttachOptions(), CurrentResource::PsStarted(), reports.onError());
    ExecutableOptions detached;
    detached.executable = "/bin/true";
    detached.logonSessionId = session(3);
    view->runAsDetached(detached, 250, reports.onDone(), reports.onError());
    main.drain();
    EXPECT_EQ(*log, (CallLog{"three:reboot(now,0)", "three:runAsAttached(/bin/cat)", "three:runAsAttached(/bin/cat)",
                             "three:runAs(/bin/true,250)"}));
    EXPECT_EQ(reports.uids, std::vector<std::string>{"uid-three"});
    EXPECT_EQ(reports.done, 1) << "the process id of runAs is dropped, the call counted once";
    EXPECT_TRUE(reports.errors.empty()) << reports.errors.front();
  }
}

TEST_F(ResourceViews, TheResourcesErrorsReachTheErrorCallbackUnchanged)
{
  const auto only = resource("a", 1, false);
  only->failWith = hx::sl_WrongState;
  for (const SmartPtr<CurrentResource>& view : bothKinds(only, false)) {
    SCOPED_TRACE(view->getType());
    ActionReports reports;
    view->logoff(session(1), reports.onDone(), reports.onError());
    ExecutableOptionsEx attached;
    attached.logonSessionId = session(1);
    view->runAsAttached(attached, AttachOptions(), reports.onStarted(), reports.onError());
    main.drain();
    EXPECT_EQ(reports.errors, (std::vector<hx::ErrorID>{hx::sl_WrongState, hx::sl_WrongState}));
    EXPECT_EQ(reports.done + reports.uids.size(), 0u);
  }
}

// ---- the view of a computer ----------------------------------------------------

TEST_F(ResourceViews, TheRightsTableOverSystemAndUserResourcesTheLastInListOrderWinning)
{
  const auto sysA = resource("sysA", 1, true), userA = resource("userA", 1, false);
  const auto sysB = resource("sysB", 1, true), userB = resource("userB", 1, false);
  struct Case {
    std::vector<SmartPtr<ScriptedResource>> listed;
    int rights;
    SmartPtr<ScriptedResource> chosen;
  };
  const SmartPtr<ScriptedResource> none;
  const std::vector<Case> cases = {
      {{sysA, userA, sysB, userB}, 0, sysB}, {{sysA, userA, sysB, userB}, 1, userB},
      {{sysA, userA, sysB, userB}, 2, sysB}, {{sysA, userA, sysB, userB}, 3, userB},
      {{userA, userB}, 0, none},             {{userA, userB}, 2, userB},
      {{sysA, sysB}, 1, none},               {{sysA, sysB}, 3, sysB},
      {{sysA, userA}, 4, none},              {{sysA, userA}, -1, none},
  };
  for (const Case& c : cases) {
    const auto view = computerView(c.listed, false);
    const auto found = view->findResource(session(1), static_cast<CurrentResource::ResourceRights>(c.rights));
    EXPECT_EQ(found.get(), static_cast<application::dm::WindowsSessionResource*>(c.chosen.get()))
        << "rights " << c.rights << " over " << c.listed.size();
    EXPECT_FALSE(view->findResource(session(2), static_cast<CurrentResource::ResourceRights>(c.rights)));
  }
}

TEST_F(ResourceViews, AResourceOutOfSyncIsNeverChosenAndOffersNoProcess)
{
  const auto stale = resource("stale", 1, true, false);
  stale->offer("p-stale", 700);
  const auto alone = computerView({stale}, false);
  for (int rights = 0; rights <= 3; ++rights)
    EXPECT_FALSE(alone->findResource(session(1), static_cast<CurrentResource::ResourceRights>(rights))) << rights;
  EXPECT_TRUE(alone->findPsUrls().empty());

  const auto fresh = resource("fresh", 1, false);
  const auto both = computerView({fresh, stale}, false);
  EXPECT_EQ(both->findResource(session(1), CurrentResource::SYSTEM_RIGHTS_PREFERRED).get(),
            static_cast<application::dm::WindowsSessionResource*>(fresh.get()));
  EXPECT_EQ(both->findResource(session(1), CurrentResource::SYSTEM_RIGHTS_ONLY).get(), nullptr);
}

TEST_F(ResourceViews, AUidOfferedTwiceKeepsTheEarlierResourcesAddress)
{
  const auto first = resource("first", 1, false), second = resource("second", 2, false);
  first->offer("p-1", 701);
  second->offer("p-1", 702);
  second->offer("p-2", 703);
  const auto view = computerView({first, second}, false);
  ASSERT_EQ(view->findPsUrls().size(), 2u);
  EXPECT_EQ(view->findPsUrls().at("p-1").getServer(), "srv-first");
  EXPECT_EQ(view->findPsUrls().at("p-2").getServer(), "srv-second");
}

TEST_F(ResourceViews, OnceTheOwnComputerIsKnownAddressesAreLocalTheProcessMapAfterTheNextResourceChange)
{
  const auto user = resource("u", 1, false);
  user->offer("p-1", 701);
  const auto view = computerView({user}, false);
  EXPECT_FALSE(view->resourcesAreLocal());
  EXPECT_EQ(view->findPsUrls().at("p-1").getServer(), "srv-u");

  view->onComputerFound(SmartPtr<application::dm::DomainObject>(view->theComputer().get()));
  EXPECT_TRUE(view->resourcesAreLocal());
  EXPECT_EQ(hostOf(view->findAppSharingUrl(session(1))), "127.0.0.1");
  main.drain();
  EXPECT_EQ(view->findPsUrls().at("p-1").getServer(), "srv-u") << "rebuilt without a change of a resource";

  user->notifyChange();
  main.drain();
  EXPECT_EQ(view->findPsUrls().at("p-1").getServer(), "127.0.0.1");
  EXPECT_EQ(view->findPsUrls().at("p-1").getPortAsInt(), 701);
}

TEST_F(ResourceViews, TheSamePairsAgainChangeNothingAFailedFindEmptiesTheListOnce)
{
  const auto user = resource("u", 1, false);
  user->offer("p-1", 701);
  const auto view = computerView({user}, false);
  ChangeCount viewChanges, resourceChanges;
  view->changeSignal().connect(&viewChanges, &ChangeCount::changed);
  user->changeSignal().connect(&resourceChanges, &ChangeCount::changed);

  view->subscribeResources(pairsOf({user}));
  main.drain();
  EXPECT_EQ(viewChanges.count, 0);
  EXPECT_EQ(resourceChanges.count, 0) << "subscribed again";

  view->clearAndUnsubscribeComputerWideResources(hx::sl_TimeOut);
  main.drain();
  EXPECT_EQ(viewChanges.count, 1);
  EXPECT_FALSE(view->findResource(session(1), CurrentResource::USER_RIGHTS_PREFERRED));
  ASSERT_EQ(view->findPsUrls().size(), 1u) << "the process addresses stay until the next rebuild";

  // No longer heard: a change of the resource reaches neither map nor observers.
  user->processes.clear();
  user->notifyChange();
  main.drain();
  EXPECT_EQ(view->findPsUrls().size(), 1u);
  EXPECT_EQ(viewChanges.count, 1);
  view->clearAndUnsubscribeComputerWideResources(hx::sl_TimeOut);
  main.drain();
  EXPECT_EQ(viewChanges.count, 1) << "an empty list emptied again";
  view->changeSignal().disconnect(&viewChanges);
  user->changeSignal().disconnect(&resourceChanges);
}

// Observers of the view see the process map already rebuilt.
struct MapAtChange : hx::delegate::CallBack {
  const ComputerResources* view = nullptr;
  std::vector<std::size_t> sizes;
  void changed() { sizes.push_back(view->findPsUrls().size()); }
};

TEST_F(ResourceViews, AChangedListIsSubscribedAndItsObserversSeeTheRebuiltMap)
{
  const auto a = resource("a", 1, false), b = resource("b", 1, true);
  b->offer("p-b", 705);
  const auto view = computerView({a}, false);
  MapAtChange seen;
  seen.view = view.get();
  view->changeSignal().connect(&seen, &MapAtChange::changed);
  view->subscribeResources(pairsOf({a, b}));
  main.drain();
  ASSERT_FALSE(seen.sizes.empty());
  EXPECT_EQ(seen.sizes.back(), 1u);
  EXPECT_EQ(view->findPsUrls().count("p-b"), 1u);
  const std::size_t before = seen.sizes.size();
  b->processes.clear();
  b->notifyChange();
  main.drain();
  ASSERT_GT(seen.sizes.size(), before);
  EXPECT_EQ(seen.sizes.back(), 0u);
  view->changeSignal().disconnect(&seen);
}

// ---- the view of a supporter -------------------------------------------------

TEST_F(ResourceViews, TheSupportersProcessTableIsLocalOnHisComputerAndKeepsTheFirstOfAUid)
{
  const auto own = resource("s", 1, false);
  own->offer("p-1", 701);
  own->offer("p-1", 709);
  own->offer("p-2", 702);
  for (const bool local : {true, false}) {
    const auto view = supporterView(own, local);
    ASSERT_EQ(view->findPsUrls().size(), 2u) << local;
    EXPECT_EQ(view->findPsUrls().at("p-1").getServer(), local ? "127.0.0.1" : "srv-s");
    EXPECT_EQ(view->findPsUrls().at("p-1").getPortAsInt(), local ? 701 : 10701);
    EXPECT_EQ(hostOf(view->findRemoteControlUrl(session(1))), local ? "127.0.0.1" : "srv-s");
  }
}

TEST_F(ResourceViews, TheSupportersResourceByRightsAndSession)
{
  const auto system = supporterView(resource("sys", 1, true), false);
  const auto user = supporterView(resource("user", 1, false), false);
  struct Case {
    SmartPtr<SupporterResources> view;
    int session, rights;
    bool found;
  };
  const std::vector<Case> cases = {
      {system, 1, 0, true},  {system, 1, 1, false}, {system, 1, 2, true},  {system, 1, 3, true},
      {user, 1, 0, false},   {user, 1, 1, true},    {user, 1, 2, true},    {user, 1, 3, true},
      {system, 2, 0, false}, {system, 2, 1, false}, {system, 2, 2, false}, {system, 2, 3, false},
      {user, 1, 4, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<bool>(c.view->findResource(session(c.session),
                                                     static_cast<CurrentResource::ResourceRights>(c.rights))),
              c.found)
        << c.view->findPsUrls().size() << " session " << c.session << " rights " << c.rights;
}

TEST_F(ResourceViews, AChangeOutOfSyncEmptiesTheSupportersTableWhichRefillsInSync)
{
  const auto own = resource("s", 1, false);
  own->offer("p-1", 701);
  const auto view = supporterView(own, true);
  ASSERT_EQ(view->findPsUrls().size(), 1u);
  own->setSyncState(DistributedDO_Base::ENTRY_ALIVE);
  main.drain();
  EXPECT_TRUE(view->findPsUrls().empty());
  EXPECT_FALSE(view->findResource(session(1), CurrentResource::USER_RIGHTS_PREFERRED));
  own->setSyncState(DistributedDO_Base::cInSync);
  main.drain();
  EXPECT_EQ(view->findPsUrls().size(), 1u);
  EXPECT_TRUE(view->findResource(session(1), CurrentResource::USER_RIGHTS_PREFERRED));
}

}  // namespace
