#pragma once
// A stand-in for the operating-system service, entered under
// "OS_AbstractionService": the answers the user objects read (session ids,
// desktop bits, names, rights) are fields the test sets, and every question
// is counted, the root-rights question recorded with its answer kept.
// Everything else is the real service's. Test thread only.
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "os_abstraction/SystemAccount.h"

#include <string>
#include <vector>

namespace application::testing {

class FakeOsService : public ::service::OS_AbstractionServiceImpl {
public:
  int processSession = 3;
  int consoleSession = 3;
  unsigned desktops = 2;
  unsigned inputDesktop = 2;
  std::string user = "user1";
  std::string host = "host1";
  std::string mac = "00:1b:21:3a:4f:5c";
  bool admin = false;
  bool system = false;
  bool adminGroup = true;

  mutable int desktopQuestions = 0;
  mutable int sessionQuestions = 0;

  hx::threading::LOGON_SESSION_ID currentProcessWindowsSessionId() override
  {
    ++sessionQuestions;
    return static_cast<hx::threading::LOGON_SESSION_ID>(processSession);
  }
  hx::threading::LOGON_SESSION_ID currentConsoleWindowsSessionId() override
  {
    return static_cast<hx::threading::LOGON_SESSION_ID>(consoleSession);
  }
  unsigned activeDesktopsOf(hx::threading::LOGON_SESSION_ID) override
  {
    ++desktopQuestions;
    return desktops;
  }
  unsigned inputDesktopOfCurrentSession() override { return inputDesktop; }
  std::string userName() const override { return user; }
  std::string hostName() const override { return host; }
  std::string macAddress() const override { return mac; }
  bool adminRightsAreActive() const override { return admin; }
  bool systemRightsAreActive() const override { return system; }
  bool isAdminGroupMember() const override { return adminGroup; }
  // Records the account asked about and keeps the answer, which the real
  // service of this platform never gives.
  void userExistsWithRootRights(const ::service::SystemAccount& account, const RootRightsAnswer& answer) override
  {
    rootRightsQuestions.push_back(account.userName);
    rootRightsAnswers.push_back(answer);
  }
  std::vector<std::string> rootRightsQuestions;
  std::vector<RootRightsAnswer> rootRightsAnswers;
};

}  // namespace application::testing
