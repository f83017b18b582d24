#pragma once
// Two processes of the program over one stand-in store, under the dialog
// tests' application: the customer's ("home-a") with its logged-on user,
// and a supporter's ("home-b") whose supporters log in to their company
// account as the fixture's team supporters. The supporter calls the remote
// functions of the customer's user as a peer does (through the customer's
// RPC receiver), and the answers are recorded.
#include "support/DialogTesting.h"

#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "support/SharedStore.h"
#include "support/SupporterProcess.h"
#include "support/UserWorld.h"

#include <string>
#include <vector>

namespace application::testing {

// The answers of one remote call: "result <text>" or the error's number.
struct RemoteAnswer {
  std::vector<std::string> got;
  dm::User::Result onResult()
  {
    return [this](const std::string& text) { got.push_back("result " + text); };
  }
  dm::User::Failure onError()
  {
    // The stand-in RPC ends the call's subscription after its answer; that
    // end is no answer of the person.
    return [this](hx::ErrorID error) {
      if (error != hx::hx_CanceldSubscription) got.push_back(std::to_string(static_cast<int>(error)));
    };
  }
  bool arrived(int ms = cDialogWaitMs)
  {
    return QTest::qWaitFor([this] { return !got.empty(); }, ms);
  }
};

class ConsentWorld {
public:
  ConsentWorld()
  {
    for (UserProcess* p : {&customer, static_cast<UserProcess*>(&supporters)}) {
      p->facade->distributedDO_Repo()->creator().registerType<dm::LoggedOnUser>();
      p->facade->distributedDO_Repo()->creator().registerType<dm::ConsoleUser>();
    }
    customer.facade->distributedDO_Repo()->creator().registerType<dm::Supporter>();
    user = customer.createUser<dm::LoggedOnUser>();
    letRun();
  }
  ~ConsentWorld()
  {
    for (const SmartPtr<dm::Supporter>& s : made) s->onShutdownBegin();
    made.clear();
    letRun();
  }

  // A supporter of the fixture's company with the role bits, address and
  // name, logged in.
  SmartPtr<dm::Supporter> logIn(std::uint32_t roles, const std::string& email, const std::string& name)
  {
    supporters.auth->prepare("acc-1", roles, email, name.empty() ? std::string("Anna A.") : name);
    const SmartPtr<dm::Supporter> s = supporters.createSupporter();
    made.push_back(s);
    letRun();
    std::vector<hx::ErrorID> result;
    s->loginAsTeamAdmin("anna", "pw", [&result](hx::ErrorID e) { result.push_back(e); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !result.empty(); }, cDialogWaitMs));
    EXPECT_EQ(result, std::vector<hx::ErrorID>{hx::NoError});
    if (!name.empty()) s->alias(name);
    letRun(100);
    return s;
  }
  // The requester's call of the customer's function, as a peer sends it.
  void ask(const std::string& requester, RemoteAnswer& answer, const std::string& function = "askForAllowRemoteSupport")
  {
    customer.rpc->rcv()->invoke(user->getIdentity() + "::" + function, "home-b", R"([")" + requester + R"("])",
                                answer.onResult(), answer.onError());
  }

  SharedStore shared;
  UserProcess customer{shared, "home-a"};
  SupporterProcess supporters{shared, "home-b"};
  SmartPtr<dm::LoggedOnUser> user;
  std::vector<SmartPtr<dm::Supporter>> made;
};

}  // namespace application::testing
