#include "domainmodel/StorageMode.h"

namespace application::dm {

UserStorage UserStorage::create(norvale::PrivilegeOfProcess privilege)
{
  const bool interactive = privilege == norvale::STARTED_BY_SERVICE_AS_INTERACTIVE ||
                           privilege == norvale::STARTED_BY_USER_AS_INTERACTIVE;
  return UserStorage(interactive ? STORAGE_IN_REGISTRY : NO_STORAGE);
}

GlobalStorage GlobalStorage::create(norvale::PrivilegeOfProcess privilege)
{
  const bool byService = privilege == norvale::STARTED_BY_SERVICE_AS_INTERACTIVE ||
                         privilege == norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE;
  return GlobalStorage(byService ? STORAGE_IN_REGISTRY : NO_STORAGE);
}

}  // namespace application::dm
