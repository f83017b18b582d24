#include "applicationsharing/WindowManager.h"

#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowNodeProxy.h"
#include "applicationsharing/WindowTypeStores.h"

namespace service {

const std::vector<const sl::TypeInfo*>& WindowManager::GetProxy_StaticTypeInfo()
{
  return GetWindowManagerStaticTypeInfo<WindowTypeStore4Proxy>();
}

}  // namespace service
