#include "domainmodel/product/ProductRole.h"

namespace application::dm {

ProductRole::~ProductRole() = default;

void ProductRole::onCreationDone() { DomainObjectTraits::onCreationDone(); }

tirem::COMPONENT_ROLE ProductRole::setupRole() const
{
  switch (mRole) {
    case tirem::guest: return tirem::guestSetup;
    case tirem::remoteHost: return tirem::remoteHostSetup;
    case tirem::host: return tirem::hostSetup;
    default: return mRole;
  }
}

bool ProductRole::isInteractiveMode() const
{
  return mPrivilege == norvale::STARTED_BY_SERVICE_AS_INTERACTIVE ||
         mPrivilege == norvale::STARTED_BY_USER_AS_INTERACTIVE;
}

}  // namespace application::dm
