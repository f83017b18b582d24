#pragma once
// application::dm::ServerDO: the base of every domain object kept in the
// server's key/value store (kind 3): company accounts, computers, support
// requests and their lists. It holds the local copy of the entry's text
// values, records every local write as a pending change under a running
// transaction number, knows which keys must vanish when this client logs
// off from the server, and merges what the store reports with the changes
// the store has not acknowledged yet.
//
// The object never talks to the store: its observer (ObserveServerObj)
// follows its change signal, pushes the pending changes, hands the store's
// values to combine and acknowledges pushed transactions.
//
// Typed values are the compact JSON texts of their codecs. No operation
// reports an error: a missing key reads as the empty text, the default, an
// unchanged output or an empty pointer; a text that does not decode as the
// asked type gives what the codec left in the output.
//
// Thread rule: the thread that constructs it (the main thread); no locks.
// Change notifications are coalesced through the thread's queue, so several
// writes in one piece of work give one notification.
#include "BasicServiceText.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "mem/MemoryAtomList.h"
#include "presentation/JsonMessage.h"
#include "Reflection.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace application::dm {

class DistributedDO_Base;

class ServerDO : public DomainObjectTraits<ServerStoredObject>, public hx::delegate::CallBack {
public:
  // The life cycle of a key. A key without an entry counts as persistent.
  enum KeyProperty : int {
    EXPIRING_KEY = 0,    // removed by the store once this client logged off
    PERSISTANT_KEY = 1,  // stays in the store
  };
  // Flags of the link to the store; both together mean in sync.
  enum SyncState : std::uint32_t {
    ALIVE_ON_SERVER = 1,      // the store holds the entry
    CONNECTED_TO_SERVER = 2,  // its changes are being received
  };

  using Values = std::map<std::string, std::string>;
  using Keys = std::deque<std::string>;

  ServerDO() = default;
  ~ServerDO() override;

  void onCreationDone() override;
  void onShutdownBegin() override;

  // The forms with a distributed object store its address text
  // (DistributedDO_Base::getAddr); an empty pointer changes nothing.
  virtual void setPersistantKey(const std::string& key, const SmartPtr<DistributedDO_Base>& object);
  virtual void setPersistantKey(const std::string& key, const std::string& value);
  virtual void setExpiringKey(const std::string& key, const SmartPtr<DistributedDO_Base>& object);
  virtual void setExpiringKey(const std::string& key, const std::string& value);
  virtual void eraseKey(const std::string& key);
  // Takes the store's values; local changes and erasures not yet
  // acknowledged win. The version text is accepted and not used.
  virtual void combine(const Values& values, const std::string& version);
  // False: the observer reads the entry once (and again after each
  // reconnection) instead of following it.
  virtual bool subscribingServerChanges() const { return true; }
  virtual std::uint32_t currentTransaction() const { return mTransaction; }

  // A new value (equal to the stored one: nothing) is a pending change.
  void setKey(const std::string& key, const std::string& value);
  void setKey(const std::string& key, const SmartPtr<DistributedDO_Base>& object);
  void setLifecycle(const std::string& key, KeyProperty property);
  // setPersistantKey for every pair, in key order.
  void setPersistantValues(const Values& values);
  // The value's JSON text, deflated and in Base64, as a persistent key.
  template <class T>
  void setPersistantKeyAsCompressedValue(const std::string& key, const T& value);

  // All keys, in key order.
  std::deque<std::string> get() const;
  // Every key with its value, in key order, without copying them; valid
  // until the next change of this object.
  const Values& keyValues() const { return mValues; }
  // The value, or "" / the default when the key has none.
  std::string get(const std::string& key) const;
  std::string get(const std::string& key, const std::string& fallback) const;
  // Whether the key has a value (an empty text counts).
  bool has(const std::string& key) const { return mValues.count(key) != 0; }
  // Decodes the value into `out`; a missing key leaves it as it was.
  template <class T>
  T& getAsValue(T& out, const std::string& key) const;
  // The same; a missing key copies the default into `out`.
  template <class T>
  T& getAsValue(T& out, const std::string& key, const T& fallback) const;
  // A new T decoded from the value; empty for a missing key.
  template <class T>
  SmartPtr<T> getAsValue(const std::string& key) const;
  // A new T for every key that matches the pattern, in key order.
  template <class T>
  std::vector<SmartPtr<T>> getAsValues(const std::string& pattern) const;
  // A new T from a value stored by setPersistantKeyAsCompressedValue; null
  // for a missing key.
  template <class T>
  std::unique_ptr<T> getAsUncompressedValue(const std::string& key) const;
  // "*" any run of characters, "?" one; the whole key must match.
  bool has_w_pattern(const std::string& pattern) const;
  // The value of the first matching key in key order, or "".
  std::string get_w_pattern(const std::string& pattern) const;
  // Every pair whose key has no life cycle or a persistent one.
  Values getPersistantValues() const;

  // Synchronisation, for the observer.
  bool changesNotYetSent() const { return mSentTransaction != mTransaction; }
  // Adds the changed keys with their values (an entry already in `values`
  // stays), then the erased keys and the life-cycle changes, in key order.
  void appendPendingTransactions(Values& values, Keys& erased, Keys& lifecycleChanged) const;
  // Adds every expiring key with its value (an entry already there stays)
  // and appends the key to `keys`, in key order.
  void appendExpiringKeyValues(Values& values, Keys& keys) const;
  // Forgets the pending sets when `transaction` is still the current one.
  void clearTransactions(std::uint32_t transaction);
  std::uint32_t sentTransaction() const { return mSentTransaction; }
  void setSentTransaction(std::uint32_t transaction) { mSentTransaction = transaction; }
  std::uint32_t syncState() const { return mSyncState; }
  void addState(std::uint32_t flags) { setSyncState(mSyncState | flags); }
  void removeState(std::uint32_t flags) { setSyncState(mSyncState & ~flags); }
  void setSyncState(std::uint32_t state);

  // The pending sets and life cycles, for those that check them.
  const std::set<std::string>& changedKeys() const { return mChangedKeys; }
  const std::set<std::string>& erasedKeys() const { return mErasedKeys; }
  const std::set<std::string>& lifecycleChanges() const { return mLifecycleChanges; }
  const std::map<std::string, KeyProperty>& lifecycles() const { return mLifecycles; }

protected:
  // The compressed-value layer alone, for objects that read and write a
  // value's JSON text themselves.
  static std::string compressedText(const std::string& json);
  // The JSON text inside a compressed value; false when it does not decode.
  static bool uncompressedText(const std::string& value, std::string& json);

private:
  template <class T>
  static bool decode(const std::string& text, T& out);

  std::set<std::string> mChangedKeys;
  std::set<std::string> mErasedKeys;
  std::set<std::string> mLifecycleChanges;
  std::map<std::string, KeyProperty> mLifecycles;
  Values mValues;
  std::uint32_t mTransaction = 0;
  std::uint32_t mSentTransaction = 0;
  std::uint32_t mSyncState = 0;
};

// A server-stored object that is read once and again after each
// reconnection, not followed (archives, chat records).
class NotSubscribingServerDO : public ServerDO {
public:
  bool subscribingServerChanges() const override { return false; }
};

template <class T>
bool ServerDO::decode(const std::string& text, T& out)
{
  // Whatever the codec read before a failure stays in the output.
  try {
    sl::JsonMessage message;
    message.reset(text);
    sl::detail::readWith(sl::RpcProperty<T>::getStaticTypeInfo(), &out, message);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

template <class T>
void ServerDO::setPersistantKeyAsCompressedValue(const std::string& key, const T& value)
{
  sl::JsonMessage message;
  sl::detail::writeWith(sl::RpcProperty<T>::getStaticTypeInfo(), message, &value);
  setPersistantKey(key, compressedText(message.asCompactString()));
}

template <class T>
T& ServerDO::getAsValue(T& out, const std::string& key) const
{
  const auto found = mValues.find(key);
  if (found != mValues.end()) decode(found->second, out);
  return out;
}

template <class T>
T& ServerDO::getAsValue(T& out, const std::string& key, const T& fallback) const
{
  const auto found = mValues.find(key);
  if (found == mValues.end())
    out = fallback;
  else
    decode(found->second, out);
  return out;
}

template <class T>
SmartPtr<T> ServerDO::getAsValue(const std::string& key) const
{
  const auto found = mValues.find(key);
  if (found == mValues.end()) return SmartPtr<T>();
  SmartPtr<T> made(new T());
  decode(found->second, *made);
  return made;
}

template <class T>
std::vector<SmartPtr<T>> ServerDO::getAsValues(const std::string& pattern) const
{
  std::vector<SmartPtr<T>> found;
  for (const auto& [key, value] : mValues) {
    if (!hx::basic_service::EqualsWildcard(key, pattern)) continue;
    SmartPtr<T> made(new T());
    decode(value, *made);
    found.push_back(made);
  }
  return found;
}

template <class T>
std::unique_ptr<T> ServerDO::getAsUncompressedValue(const std::string& key) const
{
  const auto found = mValues.find(key);
  if (found == mValues.end()) return nullptr;
  auto made = std::make_unique<T>();
  std::string json;
  if (uncompressedText(found->second, json)) decode(json, *made);
  return made;
}

}  // namespace application::dm
