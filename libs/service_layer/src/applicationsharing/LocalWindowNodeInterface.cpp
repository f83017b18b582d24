#include "applicationsharing/LocalWindowNodeInterface.h"

#include "applicationsharing/TopLevelWindowInfo.h"

#include <ostream>

namespace service {

LocalWindowNodeInterface::~LocalWindowNodeInterface() = default;

bool LocalWindowNodeInterface::equals(const WindowContentRMI&) const { return false; }

SmartPtr<TopLevelWindowInfo> LocalWindowNodeInterface::GetTopLevelWindowInfo() const
{
  return SmartPtr<TopLevelWindowInfo>();
}

std::ostream& operator<<(std::ostream& os, const LocalWindowNodeInterface& node)
{
  node.operator<<(os);
  return os;
}

}  // namespace service
