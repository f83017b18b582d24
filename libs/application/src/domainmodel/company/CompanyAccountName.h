#pragma once
// application::dm::CompanyAccountName: the server-stored name object
// ("CompanyAccountName", "1.0") that joins a company's public name, the
// company ID customers type in, to the identity of its account. It is
// stored under "CompanyAccountName~<company ID>" and holds one persistent
// key, "CompanyAccountName": the account's identity text.
//
// No operation fails: while the key is absent the account identity is the
// empty identity. Made and written once by the company-account factory,
// afterwards only read. Thread rule: the thread that creates it (the main
// thread), like every domain object; no locks.
#include "domainmodel/ServerDO.h"
#include "domainmodel/company/CompanyAccountIdentity.h"

#include <string>

namespace application::dm {

class CompanyAccountName : public ServerDO {
public:
  static constexpr const char* cTypeName = "CompanyAccountName";
  static constexpr const char* cVersion = "1.0";
  // The one key of the object.
  static constexpr const char* cAccountKey = "CompanyAccountName";

  ~CompanyAccountName() override;
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  // Drops every signal connection of the object, then the base's step.
  void onShutdownBegin() override;

  // Stores the identity's text as a persistent key.
  virtual void set(const CompanyAccountIdentity& account);
  // The stored identity, taken as it is (it carries its type already);
  // empty while the key is absent.
  virtual CompanyAccountIdentity companyAccountIdentity() const;
};

}  // namespace application::dm
