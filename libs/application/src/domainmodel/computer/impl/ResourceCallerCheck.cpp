#include "domainmodel/computer/impl/ResourceCallerCheck.h"

#include "domainmodel/DistributedDO.h"

namespace application::dm {

bool ResourceCallerCheck::entitled(const std::string& caller) const
{
  if (caller.empty()) return false;
  if (caller == mResource.localCaller()) return true;
  return false;
}

}  // namespace application::dm
