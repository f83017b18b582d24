#pragma once
// application::dm::CompanyAccountSettingsIdentity: the identity of a
// company account's settings object, type "CompanyAccountSettings" and the
// account's name. Built by the identity rule (see CompanyAccountIdentity).
// A plain value; any thread.
#include "domainmodel/Identity.h"

#include <string>

namespace application::dm {

class CompanyAccountSettingsIdentity : public Identity {
public:
  static constexpr const char* cTypeName = "CompanyAccountSettings";

  CompanyAccountSettingsIdentity() = default;
  explicit CompanyAccountSettingsIdentity(const std::string& text) : Identity(cTypeName, text) {}
  // A null pointer counts as the empty text.
  explicit CompanyAccountSettingsIdentity(const char* text)
      : Identity(cTypeName, text ? std::string(text) : std::string())
  {
  }
};

}  // namespace application::dm
