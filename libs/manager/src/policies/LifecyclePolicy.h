#pragma once
// hx::LifecyclePolicy<T>: a process-wide registry of the live objects of
// class T, so that one left alive when the foundation goes down is reported.
// T derives from LifecyclePolicy<T>; constructing an object inserts its
// address, destroying it removes the address. The count of all objects ever
// constructed stays. The first construction connects the check to the
// foundation's lifetime signal: at every phase of the release, while objects
// are still live, one LogError line "still <n> active instances." is written.
//
// Thread rule: construction, destruction and the check may run on any
// thread; the registry's mutex guards the set and the count.
#include "log/FullLog.h"
#include "manager/Manager.h"

#include <cstddef>
#include <mutex>
#include <set>

namespace hx {

template <class T>
class LifecyclePolicy {
public:
  LifecyclePolicy()
  {
    bool first = false;
    {
      std::lock_guard<std::mutex> lock(registry().mutex);
      registry().live.insert(this);
      first = registry().constructed++ == 0;
    }
    if (first) getManagerLifetimeEvent()->connect(&LifecyclePolicy::check);
  }
  LifecyclePolicy(const LifecyclePolicy&) : LifecyclePolicy() {}
  LifecyclePolicy& operator=(const LifecyclePolicy&) { return *this; }
  virtual ~LifecyclePolicy()
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().live.erase(this);
  }

  static std::size_t liveInstances()
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    return registry().live.size();
  }
  static std::size_t constructedInstances()
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    return registry().constructed;
  }

  // The lifetime signal's receiver; the phase does not matter: a live object
  // at any phase of the release outlives the services it may use.
  static void check(LAYER_LIFETIME)
  {
    const std::size_t live = liveInstances();
    if (live == 0) return;
    if (FullLog::isLevelEnabled(LogError))
      FullLog(LogError, __FILE__, __LINE__).stream() << "still " << live << " active instances.";
  }

private:
  struct Registry {
    std::mutex mutex;
    std::set<const LifecyclePolicy*> live;
    std::size_t constructed = 0;
  };
  // Never destroyed, so that objects ending during static destruction still
  // find it.
  static Registry& registry()
  {
    static Registry* instance = new Registry;
    return *instance;
  }
};

}  // namespace hx
