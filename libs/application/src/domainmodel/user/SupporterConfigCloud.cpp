#include "domainmodel/user/SupporterConfigCloud.h"

namespace application::dm {

SupporterConfigCloud::SupporterConfigCloud(const SmartPtr<::service::SupporterDescriptionValue>& description)
    : mDescription(description)
{
}

SupporterConfigCloud::~SupporterConfigCloud() = default;

std::string SupporterConfigCloud::email() const
{
  return mDescription ? mDescription->mAccountName : std::string();
}

std::string SupporterConfigCloud::name() const
{
  return mDescription ? mDescription->mDisplayName : std::string();
}

std::string SupporterConfigCloud::phone() const
{
  return mDescription ? mDescription->mPhone : std::string();
}

::service::SupporterRole SupporterConfigCloud::authRole() const
{
  return mDescription ? mDescription->mRoles : ::service::localAdmin;
}

}  // namespace application::dm
