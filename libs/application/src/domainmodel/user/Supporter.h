#pragma once
// application::dm::Supporter: a logged-in supporter as a user object. Only
// what the user descriptions read of it is declared here (its company
// account and its account name); the supporters' code implements it.
//
// Thread rule: the main thread.
#include "domainmodel/company/CompanyAccountIdentity.h"
#include "domainmodel/user/UserImpl.h"

#include <string>

namespace application::dm {

class Supporter : public UserImpl {
public:
  static constexpr const char* cTypeName = "Supporter";
  std::string getType() const override { return cTypeName; }

  virtual CompanyAccountIdentity companyAccountIdentity() const = 0;
  virtual std::string accountName() const = 0;
};

}  // namespace application::dm
