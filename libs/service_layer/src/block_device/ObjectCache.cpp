#include "block_device/ObjectCache.h"

#include "block_device/ObjectProxyLCI.h"
#include "delegate/HoldAlive.h"
#include "lifetime/SerializationLifetime.h"
#include "presentation/IExternizable.h"
#include "presentation/RPC_Server.h"
#include "time/LayerTimer.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace service::block_device {

namespace {

struct Globals {
  hx::threading::Lockable creator;
  std::map<std::pair<const sl::RPC_Server*, const sl::TypeInfo*>, SmartPtr<ObjectCache>> caches;
  unsigned checkTimer = hx::time::LayerTimer::INVALID_HANDLE;
  // The timer the check is registered on: a new layer timer (the foundation
  // started again) needs the check registered again.
  hx::time::LayerTimer* checkTimerOwner = nullptr;
  bool connected = false;
};

Globals& globals()
{
  static Globals* g = new Globals();
  return *g;
}

const sl::RPC_Server* serverOf(ObjectProxyLCI* proxy)
{
  sl::IExternizable* object = proxy->getIExternizable();
  hx::threading::ReadHold hold(*object);
  return object->mRpcServer.get();
}

}  // namespace

void registerWithObjectCache(ObjectProxyLCI* proxy) { ObjectCache::registerObj(proxy); }
void unregisterFromObjectCache(ObjectProxyLCI* proxy) { ObjectCache::unregisterObj(proxy); }

ObjectCache::ObjectCache() : mCacheLevel(new SizeCounter(0)) {}
ObjectCache::~ObjectCache() = default;

ObjectCache& ObjectCache::getSingleton(const sl::RPC_Server* server, const sl::TypeInfo* type)
{
  Globals& g = globals();
  std::lock_guard<const hx::threading::Lockable> hold(g.creator);
  if (g.caches.empty()) {
    if (!g.connected) {
      sl::getSerializationLifetimeEvent()->connect(&ObjectCache::onShutdown);
      g.connected = true;
    }
    hx::time::LayerTimer* timer = hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
    if (g.checkTimer == hx::time::LayerTimer::INVALID_HANDLE || g.checkTimerOwner != timer) {
      g.checkTimerOwner = timer;
      const unsigned tickQs = timer->resolutionQs() != 0 ? timer->resolutionQs() : 16000;
      g.checkTimer = timer->SetTimer(hx::time::LayerTimer::QUEUE_NORMAL, 0, &ObjectCache::onPeriodicCheckCache,
                                     nullptr, static_cast<int>(cCheckPeriodMs * 1000 / tickQs), nullptr,
                                     "ObjectCache::onPeriodicCheckCache (Line " + std::to_string(__LINE__) + ")");
    }
  }
  SmartPtr<ObjectCache>& slot = g.caches[Key(server, type)];
  if (slot == nullptr) slot = SmartPtr<ObjectCache>(new ObjectCache());
  return *slot;
}

ObjectCache& ObjectCache::getSingleton(ObjectProxyLCI* proxy)
{
  return getSingleton(serverOf(proxy), proxy->getIExternizable()->getTypeInfo());
}

bool ObjectCache::checkRunning()
{
  Globals& g = globals();
  std::lock_guard<const hx::threading::Lockable> hold(g.creator);
  return g.checkTimer != hx::time::LayerTimer::INVALID_HANDLE;
}

void ObjectCache::registerObj(ObjectProxyLCI* proxy)
{
  SmartPtr<sl::RPC_Server> server;
  {
    sl::IExternizable* object = proxy->getIExternizable();
    hx::threading::ReadHold hold(*object);
    server = object->mRpcServer;
  }
  if (server == nullptr || server->isShutDown()) return;
  ObjectCache& cache = getSingleton(server.get(), proxy->getIExternizable()->getTypeInfo());
  std::lock_guard<const hx::threading::Lockable> hold(cache);
  const auto found = cache.mMasters.find(proxy->getHash());
  if (found != cache.mMasters.end()) {
    ObjectProxyLCI* master = found->second;
    if (!master->getIExternizable()->isShutDown()) {
      master->addSlave(proxy);
      proxy->setMaster(master);
      proxy->syncWith(master);
      return;
    }
    unregisterLocked(cache, master);
  }
  proxy->declareAsMaster();
  proxy->setSizeCounter(cache.mCacheLevel.get());
  cache.mMasters[proxy->getHash()] = proxy;
}

void ObjectCache::unregisterObj(ObjectProxyLCI* proxy)
{
  if (!proxy->isMaster() && !proxy->isSlave()) return;
  ObjectCache& cache = getSingleton(proxy);
  std::lock_guard<const hx::threading::Lockable> hold(cache);
  unregisterLocked(cache, proxy);
}

void ObjectCache::unregisterLocked(ObjectCache& cache, ObjectProxyLCI* proxy)
{
  if (proxy->isMaster()) {
    proxy->undeclareAsMaster();
    proxy->resetSizeCounter();
    const auto found = cache.mMasters.find(proxy->getHash());
    if (found != cache.mMasters.end() && found->second == proxy) cache.mMasters.erase(found);
  } else if (ObjectProxyLCI* master = proxy->getMaster()) {
    master->removeSlave(proxy);
    proxy->removeMaster();
  }
}

ObjectProxyLCI* ObjectCache::getCachedObj(hx::smart_ptr::HoldAlive& guard, const sl::RPC_Server* server,
                                          const sl::TypeInfo* type, const std::string& hash)
{
  ObjectCache& cache = getSingleton(server, type);
  std::lock_guard<const hx::threading::Lockable> hold(cache);
  const auto found = cache.mMasters.find(hash);
  if (found == cache.mMasters.end()) {
    guard.set(nullptr);
    return nullptr;
  }
  guard.set(found->second->getIExternizable());
  return found->second;
}

bool ObjectCache::isEmpty(ObjectProxyLCI* proxy)
{
  ObjectCache& cache = getSingleton(proxy);
  std::lock_guard<const hx::threading::Lockable> hold(cache);
  return cache.mMasters.empty();
}

std::uint32_t ObjectCache::dataSize(ObjectProxyLCI* proxy) { return getSingleton(proxy).getCacheLevel(); }

void ObjectCache::reshapeCache(std::uint32_t limit)
{
  if (mCacheLevel->get() <= limit) return;
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  std::vector<ObjectProxyLCI*> byUse;
  byUse.reserve(mMasters.size());
  for (const auto& [hash, master] : mMasters) byUse.push_back(master);
  std::stable_sort(byUse.begin(), byUse.end(), [](ObjectProxyLCI* a, ObjectProxyLCI* b) {
    return a->getLastAccessMs() < b->getLastAccessMs();
  });
  for (ObjectProxyLCI* master : byUse) {
    const std::uint32_t level = mCacheLevel->get();
    if (level <= limit) break;
    master->freeContent(level - limit);
  }
}

void ObjectCache::onPeriodicCheckCache(void*, const std::uint64_t&)
{
  std::vector<SmartPtr<ObjectCache>> copy;
  {
    Globals& g = globals();
    std::lock_guard<const hx::threading::Lockable> hold(g.creator);
    for (const auto& [key, cache] : g.caches) copy.push_back(cache);
  }
  for (const SmartPtr<ObjectCache>& cache : copy) cache->reshapeCache(cBudgetBytes);
}

void ObjectCache::onShutdown(LAYER_LIFETIME phase)
{
  if (phase != LAYER_RELEASE_BEGINS) return;
  Globals& g = globals();
  unsigned timerId = hx::time::LayerTimer::INVALID_HANDLE;
  std::map<Key, SmartPtr<ObjectCache>> dropped;
  hx::time::LayerTimer* owner = nullptr;
  {
    std::lock_guard<const hx::threading::Lockable> hold(g.creator);
    timerId = g.checkTimer;
    owner = g.checkTimerOwner;
    g.checkTimer = hx::time::LayerTimer::INVALID_HANDLE;
    g.checkTimerOwner = nullptr;
    dropped.swap(g.caches);
  }
  if (timerId != hx::time::LayerTimer::INVALID_HANDLE && owner == hx::time::LayerTimer::GetSingletonPtr() &&
      owner != nullptr)
    owner->KillTimer(timerId);
  // Masters that outlive their cache give its counter back now: it goes
  // with the cache.
  for (auto& [key, cache] : dropped) {
    (void)key;
    std::lock_guard<const hx::threading::Lockable> hold(*cache);
    while (!cache->mMasters.empty()) unregisterLocked(*cache, cache->mMasters.begin()->second);
  }
}

}  // namespace service::block_device
