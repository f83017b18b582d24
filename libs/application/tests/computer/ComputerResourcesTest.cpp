// The resource views made through the facade over the look-up world's
// store: three homes publish the log-on session resources of the users of
// "pc-x" (two without system privileges, one with them, all in session 3),
// and the reading process makes its views of that computer and of a
// supporter, follows a home cut off from the store, and loses its
// repository while the finds of a view run.
#include "domainmodel/computer/impl/ComputerResources.h"
#include "domainmodel/computer/impl/SupporterResources.h"
#include "service/StoreFormat.h"
#include "support/LookupWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using application::dm::ComputerResources;
using application::dm::CurrentResource;
using application::dm::SupporterResources;
using application::dm::WindowsSessionResource;
using application::testing::CompoundProcess;
using application::testing::Outcome;

const auto cSession = static_cast<hx::threading::LOGON_SESSION_ID>(3);

class ComputerViews : public application::testing::LookupWorld {
protected:
  ComputerViews()
  {
    application::testing::registerLookupTypes(homeSys);
    application::testing::registerLookupTypes(homeT);
    // A home whose process runs with system privileges, on pc-x too.
    homeSys.os->system = true;
    systemResource = publishResource(homeSys);
    const SmartPtr<application::dm::LoggedOnUser> made =
        keep(homeSys.createUser<application::dm::LoggedOnUser>("pc-x"));
    main.drain();
    const SmartPtr<application::dm::Computer> pc = obtain<application::dm::Computer>(homeSys, cComputer, false);
    if (pc && made) pc->signOn(made);
    users.push_back(made);
    // A supporter with his own resource, on a computer of his own.
    publishResource(homeT);
    supporterT = keep(homeT.createUser<application::testing::SupporterKind>("pc-t"));
    if (supporterT) supporterT->computerUUID(application::dm::UUID(std::string("uuid-t")));
    main.drain();
    for (CompoundProcess* p : {&reader}) {
      auto& local = p->facade->localRepo()->creator();
      local.registerType<ComputerResources>();
      local.registerType<SupporterResources>();
    }
  }

  SmartPtr<application::dm::WindowsSessionResourceImpl> publishResource(CompoundProcess& home)
  {
    const SmartPtr<application::dm::WindowsSessionResourceImpl> resource =
        keep(home.facade->createDistributed<application::dm::WindowsSessionResourceImpl>());
    home.facade->instance<application::dm::LocalWindowsSessionResource>()->mResource =
        SmartPtr<WindowsSessionResource>(resource.get());
    main.drain();
    return resource;
  }
  // A success callback that counts into `made` and keeps the view as T.
  template <class T>
  static application::service::DO_Repository::Success into(Outcome& made, SmartPtr<T>& slot)
  {
    return [&made, &slot](const SmartPtr<application::dm::DomainObject>& object) {
      made.onObject<application::dm::DomainObject>()(object);
      slot = SmartPtr<T>(dynamic_cast<T*>(object.get()));
    };
  }
  // The reader's view of pc-x through the facade.
  SmartPtr<ComputerResources> viewOfPcX()
  {
    Outcome made;
    SmartPtr<ComputerResources> view;
    reader.facade->createComputerResourcesByIdentity(application::dm::ComputerIdentity("pc-x"), into(made, view),
                                                     made.onError());
    made.returned = true;
    main.drain();
    EXPECT_FALSE(made.inside);
    EXPECT_EQ(made.successes, 1) << made.error;
    if (view) views.push_back(view);
    return view;
  }
  // The address the resource of `home` is published under.
  static std::string addressOf(CompoundProcess& home)
  {
    const SmartPtr<WindowsSessionResource> resource =
        home.facade->instance<application::dm::LocalWindowsSessionResource>()->mResource;
    return resource ? resource->getAddr() : std::string();
  }
  static std::string addressOf(const SmartPtr<WindowsSessionResource>& resource)
  {
    return resource ? resource->getAddr() : std::string("<none>");
  }
  // The store's entry of the home's resource, turned as the service turns
  // the entries of a home whose connection it cut.
  void cutOff(CompoundProcess& home)
  {
    const std::string key = addressOf(home);
    std::map<std::string, std::string> fields = entry(key);
    ASSERT_FALSE(fields.empty()) << key;
    fields.erase("");
    fields[application::service::cState] = "HOME_OFFLINE";
    seed(key, fields);
  }

  CompoundProcess homeSys{shared, "home-y"};
  CompoundProcess homeT{shared, "home-t"};
  SmartPtr<application::dm::WindowsSessionResourceImpl> systemResource;
  SmartPtr<application::testing::SupporterKind> supporterT;
  std::vector<SmartPtr<ComputerResources>> views;

  ~ComputerViews() override
  {
    for (const auto& view : views) view->onShutdownBegin();
    views.clear();
    // Before the two homes of this fixture go with their repositories.
    for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->onShutdownBegin();
    made.clear();
    main.drain();
  }
};

TEST_F(ComputerViews, TheRightsOverTheHomesResourcesAndAHomeCutOff)
{
  const SmartPtr<ComputerResources> view = viewOfPcX();
  ASSERT_TRUE(view);
  ASSERT_EQ(view->pairs()->size(), 3u);
  // The user resource last in the list the repository delivered.
  std::string lastUser;
  for (const auto& [user, resource] : *view->pairs()) {
    ASSERT_TRUE(resource);
    if (!resource->hasSystemPrivileges()) lastUser = resource->getAddr();
  }
  const std::string system = addressOf(homeSys);
  ASSERT_FALSE(lastUser.empty());
  const std::vector<std::pair<int, std::string>> table = {{0, system}, {1, lastUser}, {2, system}, {3, lastUser}};
  for (const auto& [rights, expected] : table) {
    EXPECT_EQ(addressOf(view->findResource(cSession, static_cast<CurrentResource::ResourceRights>(rights))), expected)
        << rights;
    EXPECT_EQ(addressOf(view->findResource(static_cast<hx::threading::LOGON_SESSION_ID>(4),
                                           static_cast<CurrentResource::ResourceRights>(rights))),
              "<none>");
  }
  EXPECT_EQ(addressOf(view->findResource(cSession, static_cast<CurrentResource::ResourceRights>(4))), "<none>");

  ASSERT_NO_FATAL_FAILURE(cutOff(homeSys));
  EXPECT_EQ(addressOf(view->findResource(cSession, CurrentResource::SYSTEM_RIGHTS_ONLY)), "<none>");
  EXPECT_EQ(addressOf(view->findResource(cSession, CurrentResource::SYSTEM_RIGHTS_PREFERRED)), lastUser);
  EXPECT_EQ(addressOf(view->findResource(cSession, CurrentResource::USER_RIGHTS_PREFERRED)), lastUser);
}

// A view made while connected knows this machine's computer from the
// factory's find; another connection change asks nothing more.
TEST_F(ComputerViews, AViewMadeWhileConnectedKnowsTheOwnComputer)
{
  const SmartPtr<ComputerResources> view = viewOfPcX();
  ASSERT_TRUE(view);
  const std::string own = view->ownIdentity();
  EXPECT_EQ(application::dm::Identity(own).type(), "Computer");
  EXPECT_NE(own, cComputer);
  EXPECT_FALSE(view->resourcesAreLocal());
  const std::size_t settled = shared.calls().size();
  reader.rpc->setConnected(true);
  main.drain();
  EXPECT_EQ(view->ownIdentity(), own);
  EXPECT_EQ(shared.calls().size(), settled) << "the own computer asked for again once known";
}

TEST_F(ComputerViews, AnUnknownComputerGivesTheFindsErrorAndNoView)
{
  Outcome made;
  reader.facade->createComputerResourcesByIdentity(application::dm::ComputerIdentity("pc-none"),
                                                   made.onObject<application::dm::DomainObject>(), made.onError());
  made.returned = true;
  main.drain();
  EXPECT_FALSE(made.inside);
  EXPECT_EQ(made.successes, 0);
  EXPECT_EQ(made.errors, 1);
  EXPECT_NE(made.error, hx::NoError);
}

TEST_F(ComputerViews, TheRepositoryGoneWhileTheFindsRunGivesObjectIsFinishing)
{
  SmartPtr<application::dm::Computer> pc;
  reader.facade->findComputer(
      application::dm::Identity(cComputer), [&](const SmartPtr<application::dm::Computer>& found) { pc = found; },
      {});
  main.drain();
  ASSERT_TRUE(pc);
  Outcome made;
  reader.facade->createComputerResourcesByComputer(pc, made.onObject<application::dm::DomainObject>(),
                                                   made.onError());
  made.returned = true;
  reader.facade.reset();
  pc.reset();
  main.drain();
  EXPECT_EQ(made.successes, 0);
  EXPECT_EQ(made.errors, 1);
  EXPECT_EQ(made.error, hx::sl_ObjectIsFinishing);
}

TEST_F(ComputerViews, TheSupportersViewByIdentityAndWhoIsNoSupporter)
{
  Outcome notOne;
  SupporterResources::createByIdentity(application::dm::UserIdentity(user->getAddr()),
                                       SmartPtr<application::dm::User>(users[0].get()), reader.facade.get(),
                                       notOne.onObject<application::dm::DomainObject>(), notOne.onError());
  notOne.returned = true;
  main.drain();
  EXPECT_FALSE(notOne.inside);
  EXPECT_EQ(notOne.successes, 0);
  EXPECT_EQ(notOne.error, hx::sl_WrongType);

  // The own user works on pc-x, the supporter on pc-t.
  users[0]->computerUUID(application::dm::UUID(std::string("uuid-x")));
  main.drain();
  Outcome made;
  SmartPtr<SupporterResources> view;
  SupporterResources::createByIdentity(application::dm::UserIdentity(supporterT->getAddr()),
                                       SmartPtr<application::dm::User>(users[0].get()), reader.facade.get(),
                                       into(made, view), made.onError());
  made.returned = true;
  main.drain();
  EXPECT_FALSE(made.inside);
  ASSERT_TRUE(view) << made.error;
  EXPECT_EQ(view->getIdentity(),
            "SupporterResources~" + application::dm::Identity(std::string(supporterT->userIdentity())).name());
  EXPECT_EQ(addressOf(view->findResource(cSession, CurrentResource::USER_RIGHTS_ONLY)), addressOf(homeT));
  EXPECT_FALSE(view->resourcesAreLocal()) << "own user on pc-x, the supporter on pc-t";
  view->onShutdownBegin();
}

// The success callback and the own user are needed: without either the
// creation is refused, posted, and no view is made.
TEST_F(ComputerViews, ASupportersViewWithoutSuccessCallbackOrOwnUserIsRefused)
{
  SmartPtr<application::dm::Supporter> copy;
  reader.facade->findSupporter(application::dm::UserIdentity(supporterT->getAddr()),
                               [&](const SmartPtr<application::dm::Supporter>& found) { copy = found; }, {});
  main.drain();
  ASSERT_TRUE(copy);
  const std::size_t before = shared.calls().size();

  Outcome noUser;
  SupporterResources::createBySupporter(copy, SmartPtr<application::dm::User>(), reader.facade.get(),
                                        noUser.onObject<application::dm::DomainObject>(), noUser.onError());
  Outcome noCallback;
  SupporterResources::createBySupporter(copy, SmartPtr<application::dm::User>(users[0].get()), reader.facade.get(),
                                        SupporterResources::Created(), noCallback.onError());
  noUser.returned = noCallback.returned = true;
  main.drain();
  for (const Outcome* outcome : {&noUser, &noCallback}) {
    EXPECT_FALSE(outcome->inside);
    EXPECT_EQ(outcome->successes, 0);
    EXPECT_EQ(outcome->errors, 1);
    EXPECT_EQ(outcome->error, hx::sl_WrongState);
  }
  EXPECT_TRUE(readerCallsOf(addressOf(homeT), before).empty()) << "looked for the resource all the same";
}

}  // namespace
