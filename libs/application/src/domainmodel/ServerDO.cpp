#include "domainmodel/ServerDO.h"

#include "BasicServiceText.h"
#include "domainmodel/DistributedDO_Base.h"

namespace application::dm {

ServerDO::~ServerDO() { disconnect_all(); }

void ServerDO::onCreationDone() { DomainObjectTraits<ServerStoredObject>::onCreationDone(); }

void ServerDO::onShutdownBegin() { DomainObjectTraits<ServerStoredObject>::onShutdownBegin(); }

void ServerDO::setKey(const std::string& key, const std::string& value)
{
  const auto found = mValues.find(key);
  if (found != mValues.end() && found->second == value) return;
  mChangedKeys.insert(key);
  mErasedKeys.erase(key);
  mValues[key] = value;
  ++mTransaction;
  notifyChange();
}

void ServerDO::setLifecycle(const std::string& key, KeyProperty property)
{
  const auto found = mLifecycles.find(key);
  if (found == mLifecycles.end()) {
    mLifecycles.emplace(key, property);
    // A new persistent key needs no announcement: keys are persistent
    // unless the store was told otherwise.
    if (property == EXPIRING_KEY) mLifecycleChanges.insert(key);
    notifyChange();
    return;
  }
  if (found->second == property) return;
  found->second = property;
  mLifecycleChanges.insert(key);
  notifyChange();
}

void ServerDO::setKey(const std::string& key, const SmartPtr<DistributedDO_Base>& object)
{
  if (object) setKey(key, object->getAddr());
}

void ServerDO::setPersistantKey(const std::string& key, const SmartPtr<DistributedDO_Base>& object)
{
  if (object) setPersistantKey(key, object->getAddr());
}

void ServerDO::setExpiringKey(const std::string& key, const SmartPtr<DistributedDO_Base>& object)
{
  if (object) setExpiringKey(key, object->getAddr());
}

void ServerDO::setPersistantKey(const std::string& key, const std::string& value)
{
  setKey(key, value);
  setLifecycle(key, PERSISTANT_KEY);
}

void ServerDO::setExpiringKey(const std::string& key, const std::string& value)
{
  setKey(key, value);
  setLifecycle(key, EXPIRING_KEY);
}

void ServerDO::setPersistantValues(const Values& values)
{
  for (const auto& [key, value] : values) setPersistantKey(key, value);
}

void ServerDO::eraseKey(const std::string& key)
{
  const auto lifecycle = mLifecycles.find(key);
  if (lifecycle != mLifecycles.end()) {
    if (lifecycle->second == EXPIRING_KEY) {
      // The store must forget the key's log-off rule as well.
      const bool announced = mLifecycleChanges.insert(key).second;
      mLifecycles.erase(lifecycle);
      if (announced) {
        ++mTransaction;
        notifyChange();
      }
    } else {
      mLifecycles.erase(lifecycle);
    }
  }
  const bool wasChanged = mChangedKeys.erase(key) != 0;
  const bool hadValue = mValues.erase(key) != 0;
  if (wasChanged || hadValue) {
    mErasedKeys.insert(key);
    ++mTransaction;
    notifyChange();
  }
}

void ServerDO::combine(const Values& values, const std::string&)
{
  // Every report of the store comes here with all the entry's values: the
  // merged values are made beside the current ones and compared with them,
  // so the current ones need no copy.
  Values merged = values;
  for (const std::string& key : mChangedKeys) {
    const auto local = mValues.find(key);
    if (local != mValues.end()) merged[key] = local->second;
  }
  for (const std::string& key : mErasedKeys) merged.erase(key);
  for (auto it = mLifecycles.begin(); it != mLifecycles.end();) {
    if (merged.count(it->first) == 0)
      it = mLifecycles.erase(it);
    else
      ++it;
  }
  const bool changed = merged != mValues;
  mValues.swap(merged);
  if (changed) notifyChange();
}

std::deque<std::string> ServerDO::get() const
{
  std::deque<std::string> keys;
  for (const auto& entry : mValues) keys.push_back(entry.first);
  return keys;
}

std::string ServerDO::get(const std::string& key) const { return get(key, std::string()); }

std::string ServerDO::get(const std::string& key, const std::string& fallback) const
{
  const auto found = mValues.find(key);
  return found == mValues.end() ? fallback : found->second;
}

bool ServerDO::has_w_pattern(const std::string& pattern) const
{
  for (const auto& entry : mValues)
    if (hx::basic_service::EqualsWildcard(entry.first, pattern)) return true;
  return false;
}

std::string ServerDO::get_w_pattern(const std::string& pattern) const
{
  for (const auto& entry : mValues)
    if (hx::basic_service::EqualsWildcard(entry.first, pattern)) return entry.second;
  return std::string();
}

ServerDO::Values ServerDO::getPersistantValues() const
{
  Values persistent;
  for (const auto& [key, value] : mValues) {
    const auto lifecycle = mLifecycles.find(key);
    if (lifecycle == mLifecycles.end() || lifecycle->second == PERSISTANT_KEY) persistent.emplace(key, value);
  }
  return persistent;
}

void ServerDO::appendPendingTransactions(Values& values, Keys& erased, Keys& lifecycleChanged) const
{
  for (const std::string& key : mChangedKeys) {
    const auto found = mValues.find(key);
    if (found != mValues.end()) values.emplace(key, found->second);
  }
  lifecycleChanged.insert(lifecycleChanged.end(), mLifecycleChanges.begin(), mLifecycleChanges.end());
  erased.insert(erased.end(), mErasedKeys.begin(), mErasedKeys.end());
}

void ServerDO::appendExpiringKeyValues(Values& values, Keys& keys) const
{
  for (const auto& [key, property] : mLifecycles) {
    if (property != EXPIRING_KEY) continue;
    const auto found = mValues.find(key);
    if (found != mValues.end()) values.emplace(key, found->second);
    keys.push_back(key);
  }
}

void ServerDO::clearTransactions(std::uint32_t transaction)
{
  if (transaction != currentTransaction()) return;
  mChangedKeys.clear();
  mErasedKeys.clear();
  mLifecycleChanges.clear();
}

void ServerDO::setSyncState(std::uint32_t state)
{
  if (state == mSyncState) return;
  mSyncState = state;
  notifyChange();
}

// Every new company account stores the default terms and every screen of
// it reads them back: the same text is deflated and inflated again and
// again, and each pass sets up a compressor state of some 270 KB. The last
// text of each direction is kept per thread; the coder gives the same bytes
// for the same text, so a kept result is what a new pass would give.
namespace {
struct LastCoding {
  bool held = false;
  std::string from;
  std::string to;
  bool decoded = false;
};
}  // namespace

std::string ServerDO::compressedText(const std::string& json)
{
  thread_local LastCoding last;
  if (last.held && last.from == json) return last.to;
  hx::mem::MemoryAtomList block;
  block.push_back(json.data(), static_cast<unsigned>(json.size()));
  sl::JsonMessage message;
  message.WriteBinary(block);
  std::string value = message.asCompactString();
  last.held = false;
  last.from = json;
  last.to = value;
  last.held = true;
  return value;
}

bool ServerDO::uncompressedText(const std::string& value, std::string& json)
{
  thread_local LastCoding last;
  if (!last.held || last.from != value) {
    last.held = false;
    last.decoded = false;
    last.to.clear();
    try {
      sl::JsonMessage message;
      message.reset(value);
      hx::mem::MemoryAtomList block;
      message.ReadBinary(block);
      block.read(last.to, block.size());
      last.decoded = true;
    } catch (const std::exception&) {
      last.to.clear();
    }
    last.from = value;
    last.held = true;
  }
  if (!last.decoded) return false;
  json = last.to;
  return true;
}

}  // namespace application::dm
