#include "applicationsharing/TopLevelWindowInfoList.h"

#include "applicationsharing/OnlyOneWindowTLWIL.h"

#include <ostream>

namespace service {

TopLevelWindowInfoList::~TopLevelWindowInfoList() = default;

std::ostream& TopLevelWindowInfoList::operator<<(std::ostream& os) const
{
  std::list<unsigned int> handles;
  GetWindowList(handles);
  for (unsigned int handle : handles) {
    const SmartPtr<TopLevelWindowInfo> window = GetWindow(handle);
    if (window) os << window->toStringShort() << '\n';
  }
  return os;
}

TopLevelWindowInfoList* TopLevelWindowInfoList::GetDynamicSingleton()
{
  return OnlyOneWindowTLWIL::GetDynamicSingletonPtr();
}

void TopLevelWindowInfoList::Delete() { OnlyOneWindowTLWIL::ReleaseSingleton(); }

std::ostream& operator<<(std::ostream& os, const TopLevelWindowInfoList& list) { return list.operator<<(os); }

}  // namespace service
