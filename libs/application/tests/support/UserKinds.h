#pragma once
// The three kinds of user as the tests make them: the user implementation
// under the kinds' type names (the kinds' own classes add their remote
// functions and hooks elsewhere), and the log-on session resource whose
// address an owned user publishes. Test thread only.
#include "domainmodel/computer/WindowsSessionResource.h"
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
  std::string accountName() const override { return "support@acme"; }
};

class ResourceDouble : public dm::WindowsSessionResource {
public:
  void serialize(sl::Message&) const override {}
};

}  // namespace application::testing
