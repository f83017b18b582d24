#include "domainmodel/user/SupporterConfigLocal.h"

#include "domainmodel/Configuration.h"
#include "service/DO_Repository.h"

namespace application::dm {

SupporterConfigLocal::SupporterConfigLocal(service::DO_Repository& repository, const std::string& accountName)
    : mRepository(repository), mAccountName(accountName)
{
  if (const SmartPtr<Configuration> configuration = config())
    configuration->onChangesNotify(this, &SupporterConfigLocal::notifyChange);
}

SupporterConfigLocal::~SupporterConfigLocal()
{
  disconnect_all();
}

SmartPtr<Configuration> SupporterConfigLocal::config() const
{
  return mRepository.instance<Configuration>();
}

std::string SupporterConfigLocal::email() const
{
  const SmartPtr<Configuration> c = config();
  return c ? c->getSupporterEmail() : std::string();
}

std::string SupporterConfigLocal::name() const
{
  const SmartPtr<Configuration> c = config();
  return c ? c->getUserAlias() : std::string();
}

std::string SupporterConfigLocal::phone() const
{
  const SmartPtr<Configuration> c = config();
  return c ? c->getSupporterPhoneNumber() : std::string();
}

void SupporterConfigLocal::email(const std::string& email) const
{
  if (const SmartPtr<Configuration> c = config()) c->setSupporterEmail(email);
}

void SupporterConfigLocal::name(const std::string& name) const
{
  if (const SmartPtr<Configuration> c = config()) c->setUserAlias(name);
}

void SupporterConfigLocal::phone(const std::string& phone) const
{
  if (const SmartPtr<Configuration> c = config()) c->setSupporterPhoneNumber(phone);
}

}  // namespace application::dm
