#include "transport/CurlInterface.h"

#include "threading/CreateLockableType.h"
#include "transport/CreatorStack.h"

#include <map>
#include <mutex>
#include <vector>

namespace sl {

namespace {

using Stacks = std::map<CurlInterface::CurlInterfaceType, std::vector<CurlInterface::Creator>>;

// Lives until the process ends: wrappers may be created during exit.
hx::threading::CreateLockableType<Stacks>& curlCreators()
{
  static auto* registry = new hx::threading::CreateLockableType<Stacks>();
  return *registry;
}

const CurlInterface::CurlInterfaceType cEveryType[] = {CurlInterface::CURL_GENERAL, CurlInterface::CURL_HTTP_REQUEST,
                                                       CurlInterface::CURL_FILE_REQUEST, CurlInterface::CURL_DETECTION};

template <class Act>
void forTypes(CurlInterface::CurlInterfaceType type, Act act)
{
  if (type != CurlInterface::ALL_CURL_TYPES) {
    act(type);
    return;
  }
  for (CurlInterface::CurlInterfaceType each : cEveryType) act(each);
}

}  // namespace

CurlInterface::~CurlInterface() = default;

CurlInterface::Pointer CurlInterface::createCurlWrapper(CurlInterfaceType type)
{
  auto& registry = curlCreators();
  std::lock_guard<const hx::threading::Lockable> hold(registry);
  static const std::vector<Creator> cNone;
  const auto found = registry.find(type);
  return CreatorStack<CurlInterface>::createFrom(found != registry.end() ? found->second : cNone, "curl");
}

void CurlInterface::pushCreateCurlWrapperMethod(CurlInterfaceType type, Creator creator)
{
  auto& registry = curlCreators();
  std::lock_guard<const hx::threading::Lockable> hold(registry);
  forTypes(type, [&](CurlInterfaceType each) { registry[each].push_back(creator); });
}

void CurlInterface::popCreateCurlWrapperMethod(CurlInterfaceType type)
{
  auto& registry = curlCreators();
  std::lock_guard<const hx::threading::Lockable> hold(registry);
  forTypes(type, [&](CurlInterfaceType each) {
    const auto found = registry.find(each);
    if (found != registry.end() && !found->second.empty()) found->second.pop_back();
  });
}

}  // namespace sl
