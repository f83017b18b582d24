#pragma once
// service::block_device::ObjectCache: groups the proxies of one remote
// stream (same hash) per RPC server and reflected type into a master and
// its slaves, and keeps the block data the masters of one cache hold
// within a budget: every cCheckPeriodMs a check on the layer timer makes
// the least recently used masters free complete blocks until the cache is
// at cBudgetBytes again.
//
// Thread rule: a global lock guards the set of caches, each cache's own
// lock its masters; a cache's lock is never taken while the global one is
// held. Registration of a proxy without an RPC server, or whose server is
// shut down, is skipped silently; unregistering a proxy that is neither
// master nor slave does nothing.
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "manager/Manager.h"
#include "threading/Lockable.h"
#include "block_device/SizeCounter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace hx::smart_ptr {
class HoldAlive;
}
namespace sl {
class RPC_Server;
class TypeInfo;
}  // namespace sl

namespace service::block_device {

class ObjectProxyLCI;

class ObjectCache : public hx::smart_ptr::Obj, public hx::threading::Lockable {
public:
  static constexpr std::uint32_t cBudgetBytes = 10'000'000;
  static constexpr unsigned cCheckPeriodMs = 2000;

  ObjectCache();
  ~ObjectCache() override;

  // Makes the proxy the master of its hash, or a slave of the live master.
  static void registerObj(ObjectProxyLCI* proxy);
  // A master leaves its cache (its slaves keep it); a slave leaves its master.
  static void unregisterObj(ObjectProxyLCI* proxy);
  static ObjectCache& getSingleton(const sl::RPC_Server* server, const sl::TypeInfo* type);
  static ObjectCache& getSingleton(ObjectProxyLCI* proxy);
  // The master of the hash in that cache, its object held by `guard`; null
  // for none.
  static ObjectProxyLCI* getCachedObj(hx::smart_ptr::HoldAlive& guard, const sl::RPC_Server* server,
                                      const sl::TypeInfo* type, const std::string& hash);
  static bool isEmpty(ObjectProxyLCI* proxy);
  static std::uint32_t dataSize(ObjectProxyLCI* proxy);
  // The layer timer's callback of the periodic check.
  static void onPeriodicCheckCache(void* context, const std::uint64_t& now);
  // The serialization library's release: the check stops and every cache
  // goes. Later use sets the check up again.
  static void onShutdown(LAYER_LIFETIME phase);
  // Whether the periodic check is registered.
  static bool checkRunning();

  std::uint32_t getCacheLevel() const { return mCacheLevel->get(); }
  SizeCounter* cacheLevelCounter() const { return mCacheLevel.get(); }
  // Asks the least recently used masters to free blocks until the level is
  // at the limit (as far as they hold complete blocks).
  void reshapeCache(std::uint32_t limit);

private:
  using Key = std::pair<const sl::RPC_Server*, const sl::TypeInfo*>;
  static void unregisterLocked(ObjectCache& cache, ObjectProxyLCI* proxy);

  std::map<std::string, ObjectProxyLCI*> mMasters;
  std::unique_ptr<SizeCounter> mCacheLevel;
};

}  // namespace service::block_device
