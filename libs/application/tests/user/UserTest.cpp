// The user base: the ten remote functions in their order, served by the
// owner only (a copy sends the call by name to the owner's address), the
// kind tests on copies, and the life-sign rules.
#include "domainmodel/user/User.h"
#include "support/MainThreadQueue.h"
#include "support/SharedStore.h"
#include "support/StoreClient.h"
#include "support/UserWorld.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace application::dm;
using namespace application::testing;


class UserBase : public ::testing::Test {
protected:
  ~UserBase() override { main.drain(); }

  template <class Kind>
  SmartPtr<Kind> copyOf(const std::string& address)
  {
    Answer answer;
    b.facade->distributedDO_Repo()->find(address, answer.onObject(), answer.onError());
    main.drain();
    EXPECT_EQ(answer.calls, 1) << address;
    return answer.as<Kind>();
  }

  MainThreadQueue main;
  SharedStore shared;
  UserProcess a{shared, "home-a"};
  UserProcess b{shared, "home-b"};
};

TEST_F(UserBase, TheTenFunctionsAreRecordedInOrderAndOnlyTheOwnerReceivesThem)
{
  const SmartPtr<LoggedOnUserKind> owned = a.createUser<LoggedOnUserKind>();
  ASSERT_TRUE(owned);
  main.drain();
  EXPECT_EQ(owned->functionOrder(), cBaseFunctions);
  const SmartPtr<LoggedOnUserKind> copy = copyOf<LoggedOnUserKind>(owned->getAddr());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->functionOrder(), cBaseFunctions) << "a copy knows the names too";

  // A peer's call reaches the owner's receiver under identity "::" name.
  std::vector<hx::ErrorID> errors;
  a.rpc->rcv()->invoke(owned->getIdentity() + "::uploadTo", "home-b",
                       R"(["home-b/Supporter~1","Session~12345678",["/a.txt"]])", {},
                       [&](hx::ErrorID error) { errors.push_back(error); });
  main.drain();
  EXPECT_EQ(errors, (std::vector<hx::ErrorID>{hx::tirem_NotImplemented}));
  // The copy's process publishes no receiver for it.
  errors.clear();
  b.rpc->rcv()->invoke(copy->getIdentity() + "::uploadTo", "home-c",
                       R"(["home-b/Supporter~1","Session~12345678",["/a.txt"]])", {},
                       [&](hx::ErrorID error) { errors.push_back(error); });
  main.drain();
  EXPECT_EQ(errors, (std::vector<hx::ErrorID>{hx::sl_UnknownMethod}));
}

TEST_F(UserBase, ACallOnACopyGoesByNameToTheOwnerAndRunsNothingHere)
{
  const SmartPtr<LoggedOnUserKind> owned = a.createUser<LoggedOnUserKind>();
  main.drain();
  const SmartPtr<LoggedOnUserKind> copy = copyOf<LoggedOnUserKind>(owned->getAddr());
  ASSERT_TRUE(copy);
  bool answered = false;
  copy->invoke("installTool", &User::installTool, std::string("tool"), std::string("%tool_directory%/t"),
               std::string("https://example.invalid/t.zip"), boost::function<void()>([&] { answered = true; }),
               boost::function<void(hx::ErrorID)>([&](hx::ErrorID) { answered = true; }));
  main.drain();
  EXPECT_FALSE(answered) << "nothing runs on the copy";
  ASSERT_EQ(b.rpc->calls.size(), 1u);
  EXPECT_EQ(b.rpc->calls[0].addr, owned->getAddr() + "::installTool");
  EXPECT_EQ(b.rpc->calls[0].params, R"(["tool","%tool_directory%/t","https://example.invalid/t.zip"])");
  EXPECT_FALSE(b.rpc->calls[0].subscription);
}

TEST_F(UserBase, KindTestsHoldOnCopies)
{
  const SmartPtr<SupporterKind> supporter = a.createUser<SupporterKind>();
  const SmartPtr<ConsoleUserKind> console = a.createUser<ConsoleUserKind>();
  const SmartPtr<LoggedOnUserKind> loggedOn = a.createUser<LoggedOnUserKind>();
  main.drain();
  struct Row {
    SmartPtr<User> copy;
    bool supporter, loggedOn, console;
  };
  const Row rows[] = {
      {copyOf<User>(supporter->getAddr()), true, false, false},
      {copyOf<User>(console->getAddr()), false, false, true},
      {copyOf<User>(loggedOn->getAddr()), false, true, false},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(row.copy);
    SCOPED_TRACE(row.copy->getType());
    EXPECT_TRUE(row.copy->isForeign());
    EXPECT_EQ(row.copy->isSupporter(), row.supporter);
    EXPECT_EQ(row.copy->isLoggedOnUser(), row.loggedOn);
    EXPECT_EQ(row.copy->isConsole(), row.console);
  }
}

TEST(UserLifeSign, MainAndSubSignTests)
{
  struct Row {
    LifeSignOfUser lifeSign;
    std::uint32_t value;
    bool main, sub;
  };
  const Row rows[] = {
      {Disconnected | LoggedOff, Disconnected, true, false},
      {Disconnected | LoggedOff, LoggedOff, false, true},
      {Disconnected | LoggedOff, LoggedOff | Disconnected, false, false},
      {Disconnected | LoggedOff, HomeOffline | LoggedOff, false, false},
      {Disconnected | LoggedOff | HomeOffline, HomeOffline | LoggedOff, false, true},
      {ActiveDesktop, ActiveDesktop, true, false},
      {ActiveDesktop | LoggedOff, ActiveDesktop, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << row.lifeSign << " " << row.value);
    EXPECT_EQ(User::mainLifeSignEquals(row.lifeSign, row.value), row.main);
    if (row.value != ActiveDesktop && row.value != Disconnected)
      EXPECT_EQ(User::subLifeSignIs(row.lifeSign, row.value), row.sub);
  }
  EXPECT_TRUE(User::subLifeSignIs(ActiveDesktop | LoggedOff, LoggedOff));
}

TEST(UserLifeSign, ChangingTheMainSignTakesItsOwnSubSignsAlong)
{
  struct Row {
    LifeSignOfUser before;
    std::uint32_t main;
    LifeSignOfUser after;
  };
  const Row rows[] = {
      {Disconnected | LoggedOff, LoginScreen, LoginScreen},
      {Disconnected | Reboot, Disconnected, Disconnected | Reboot},
      {SecurityScreen | SecurityScreenDetail, ActiveDesktop, ActiveDesktop},
      {LoginScreen | LoginScreenDetail1 | LoginScreenDetail2, SecurityScreen, SecurityScreen},
      // LoggedOff belongs to main sign 8: it outlives a main sign 1.
      {ActiveDesktop | LoggedOff, Disconnected, Disconnected | LoggedOff},
      {ActiveDesktop | LoggedOff, LoginScreen, LoginScreen | LoggedOff},
      {Disconnected | HomeOffline | ValueMissing, NotSubscribed, NotSubscribed},
      {NotSubscribed | LoggedOff, ActiveDesktop, ActiveDesktop | LoggedOff},
      {0, LoginScreen, LoginScreen},
      {SecurityScreenDetail, ActiveDesktop, ActiveDesktop | SecurityScreenDetail},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << row.before << " -> " << row.main);
    EXPECT_EQ(User::withMainLifeSign(row.before, row.main), row.after);
  }
}

}  // namespace
