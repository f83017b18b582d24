#include "presentation/TransportProperties.h"

#include <mutex>

namespace sl {

hx::threading::Lockable TransportProperties::g_lock;

PriorityLevel TransportProperties::priority() const
{
  std::lock_guard<hx::threading::Lockable> hold(g_lock);
  return mPriority;
}

}  // namespace sl
