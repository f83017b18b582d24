#include "threading/unix/SessionLayer.h"

#include "threading/unix/LinuxSessionLayer.h"
#include "threading/unix/PlatformSlot.h"

namespace hx::threading::posix {
namespace {
PlatformSlot<SessionLayer>& slot() { return platformSlot<SessionLayer, LinuxSessionLayer>(); }
}  // namespace

SessionLayer::~SessionLayer() = default;

SessionLayer& SessionLayer::current() { return slot().get(); }

std::unique_ptr<SessionLayer> SessionLayer::replace(std::unique_ptr<SessionLayer> layer)
{
  return slot().replace(std::move(layer));
}

}  // namespace hx::threading::posix
