#include "support/ConfigurationWorld.h"

#include "domainmodel/impl/private/SystemStoreFiles.h"

namespace application::testing {

std::string ConfigurationWorld::allUsersFile() { return dm::SystemStoreFiles::file("norvale software ag", "tirem"); }

std::string ConfigurationWorld::allUsersSecretsFile()
{
  return dm::SystemStoreFiles::file("norvale software ag", dm::SystemStoreFiles::companionName("tirem"));
}

std::string ConfigurationWorld::remoteHostFile()
{
  useApplicationNames();
  return dm::SystemStoreFiles::file(cOrganisation, cApplication);
}

std::string ConfigurationWorld::remoteHostSecretsFile()
{
  useApplicationNames();
  return dm::SystemStoreFiles::file(cOrganisation, dm::SystemStoreFiles::companionName(cApplication));
}

}  // namespace application::testing
