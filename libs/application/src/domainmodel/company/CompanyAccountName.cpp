#include "domainmodel/company/CompanyAccountName.h"

namespace application::dm {

CompanyAccountName::~CompanyAccountName()
{
  disconnect_all();
}

void CompanyAccountName::onShutdownBegin()
{
  disconnect_all();
  ServerDO::onShutdownBegin();
}

void CompanyAccountName::set(const CompanyAccountIdentity& account)
{
  setPersistantKey(cAccountKey, static_cast<const std::string&>(account));
}

CompanyAccountIdentity CompanyAccountName::companyAccountIdentity() const
{
  return CompanyAccountIdentity(get(cAccountKey));
}

}  // namespace application::dm
