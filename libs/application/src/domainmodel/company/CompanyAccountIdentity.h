#pragma once
// application::dm::CompanyAccountIdentity: the identity of a company
// account, type "CompanyAccount" and the account's name. Built by the
// identity rule: a text that already carries a type part is kept as the
// whole identity (it is never re-typed, whatever type it names); any other
// non-empty text gets "CompanyAccount~" in front; the empty text gives the
// empty identity. Nothing is escaped here. A plain value; any thread.
#include "domainmodel/Identity.h"

#include <string>

namespace application::dm {

class CompanyAccountIdentity : public Identity {
public:
  static constexpr const char* cTypeName = "CompanyAccount";

  CompanyAccountIdentity() = default;
  explicit CompanyAccountIdentity(const std::string& text) : Identity(cTypeName, text) {}
  // A null pointer counts as the empty text.
  explicit CompanyAccountIdentity(const char* text) : Identity(cTypeName, text ? std::string(text) : std::string()) {}
};

}  // namespace application::dm
