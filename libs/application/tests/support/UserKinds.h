#pragma once
// The three kinds of user as the tests make them: the user implementation
// under the kinds' type names (the kinds' own classes add their remote
// functions and hooks elsewhere), and the log-on session resource whose
// address an owned user publishes. Test thread only.
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/UserImpl.h"
#include "presentation/Message.h"

#include <string>

namespace application::testing {

class LoggedOnUserKind : public dm::UserImpl {
public:
  static constexpr const char* cTypeName = "LoggedOnUser";
  std::string getType() const override { return cTypeName; }
  // The renewal, as the timer runs it.
  void tick() { onTimer(); }
  void poll() { onRenewalPoll(); }
};

class ConsoleUserKind : public dm::UserImpl {
public:
  static constexpr const char* cTypeName = "ConsoleUser";
  std::string getType() const override { return cTypeName; }
};

class SupporterKind : public dm::Supporter {
public:
  dm::CompanyAccountIdentity companyAccountIdentity() const override { return dm::CompanyAccountIdentity("acme"); }
  std::string accountName() const override { return account; }
  // Two supporters of one account are one person to the matching rule.
  std::string account = "support@acme";
};

}  // namespace application::testing
