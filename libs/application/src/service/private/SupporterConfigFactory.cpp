#include "service/private/SupporterConfigFactory.h"

#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/SupporterConfigCloud.h"
#include "domainmodel/user/SupporterConfigLocal.h"
#include "network/SupporterDescriptionValue.h"

namespace application::service {

SmartPtr<SupporterConfigFactory> SupporterConfigFactory::create(DO_Repository& repository)
{
  return SmartPtr<SupporterConfigFactory>(new SupporterConfigFactory(repository));
}

SupporterConfigFactory::~SupporterConfigFactory()
{
  disconnect_all();
}

SmartPtr<dm::SupporterConfig> SupporterConfigFactory::createSupporterConfig(
    const SmartPtr<::service::SupporterDescriptionValue>& description, const dm::Supporter& supporter)
{
  // The whole role value is compared: localAdmin combined with another
  // role is a team supporter with the server's profile.
  if (description && description->mRoles != ::service::localAdmin)
    return SmartPtr<dm::SupporterConfig>(new dm::SupporterConfigCloud(description));
  return SmartPtr<dm::SupporterConfig>(new dm::SupporterConfigLocal(mRepository, supporter.logonPath()));
}

}  // namespace application::service
