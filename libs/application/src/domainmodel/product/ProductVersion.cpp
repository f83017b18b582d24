#include "domainmodel/product/ProductVersion.h"

#include <vector>

namespace application::dm {

ProductVersion::ProductVersion() { mVersion.reset(); }

ProductVersion::~ProductVersion() = default;

void ProductVersion::onCreationDone() { DomainObjectTraits::onCreationDone(); }

int ProductVersion::majorVersion() const
{
  std::vector<int> parts;
  mVersion.copy(&parts);
  return parts.front();
}

}  // namespace application::dm
