#include "applicationsharing/WindowManager.h"

#include "applicationsharing/WindowTypeStoreInstances.h"

namespace service {

const std::vector<const sl::TypeInfo*>& WindowManager::GetProxy_StaticTypeInfo()
{
  return GetWindowManagerStaticTypeInfo<WindowTypeStore4Proxy>();
}

const std::vector<const sl::TypeInfo*>& WindowManager::GetProxy_w_Painting_StaticTypeInfo()
{
  return GetWindowManagerStaticTypeInfo<WindowTypeStore4Proxy_w_Paint>();
}

const std::vector<const sl::TypeInfo*>& WindowManager::GetProxy_w_Recording_StaticTypeInfo()
{
  return GetWindowManagerStaticTypeInfo<WindowTypeStore4Proxy_w_Recording>();
}

const std::vector<const sl::TypeInfo*>& WindowManager::GetProxy_w_Painting_Recording_StaticTypeInfo()
{
  return GetWindowManagerStaticTypeInfo<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>();
}

}  // namespace service
