#pragma once
// application::dm::CompanyAccountNameIdentity: the identity of a company's
// name object, type "CompanyAccountName" and the company ID customers type
// in. The same rule as every identity: a text with a type part stays as it
// is (so "Inquiry~1" stays "Inquiry~1", and the repository's class check
// refuses it), any other non-empty text gets "CompanyAccountName~" in
// front, the empty text gives the empty identity. A plain value; any thread.
#include "domainmodel/values/SerializableIdentity.h"

#include <string>

namespace application::dm {

class CompanyAccountNameIdentity : public SerializableIdentity {
public:
  static constexpr const char* cTypeName = "CompanyAccountName";

  CompanyAccountNameIdentity() = default;
  explicit CompanyAccountNameIdentity(const std::string& text) : SerializableIdentity(cTypeName, text) {}
};

}  // namespace application::dm
