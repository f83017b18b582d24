#pragma once
// application::service::ObserveServerObj: ties one server-stored object to
// its entry in the key/value store, whose key is the object's identity
// text. It subscribes to the key (with the lock code when one is set),
// builds the object from the first value (its class from the "$type"
// field), answers the callers waiting for it, hands every later value to
// the object, pushes the object's local changes back with the store call
// that fits them, and for a creation first writes the creation record.
// Whenever the store's link changes state it pushes what is pending, every
// expiring key included, and subscribes again.
//
// Failures reach the waiting callers once, posted: sl_ConnectionClosed
// while the store is not working, dl_KeyRemoved once the key was removed,
// sl_UnknownType for a first value without a registered "$type",
// sl_WrongType for create waiters when that "$type" is not the creation's
// type, and the store's own codes unchanged. Once there is an object,
// failures only change its sync state. A failed push is reported to nobody;
// its changes go again with the next push.
//
// Made, cached and shut down by ServerDO_Repository. Thread rule: the
// thread that constructs it (the repository's); no locks. Answers are
// posted to that thread's queue, never run inside the call that caused
// them; configure callbacks and the object's hooks are called directly.
// Store answers that arrive after the observer is gone do nothing.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "policies/SingleThreadPolicy.h"

#include <boost/function.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace service {
class KeyValueService;
class ServiceRepository;
}  // namespace service

namespace hx::delegate::comfort {
class ReceiverWatch;
}

namespace application::dm {
class DomainObject;
class ServerDO;
}  // namespace application::dm

namespace application::service {

class DO_Repository;
class DomainObjectCreator;

class ObserveServerObj : public hx::delegate::CallBack, public hx::smart_ptr::Obj, public hx::SingleThreadPolicy {
public:
  using Fields = std::map<std::string, std::string>;
  using Configure = boost::function<void(const SmartPtr<dm::ServerDO>&)>;
  using Success = boost::function<void(const SmartPtr<dm::DomainObject>&)>;
  using Failure = boost::function<void(hx::ErrorID)>;

  // One waiting caller; a find waiter has no configure callback.
  struct ResultHandler {
    Configure configure;
    Success success;
    Failure failure;
    // Post the callback (an empty one is skipped) to the current thread.
    void postSuccess(const SmartPtr<dm::DomainObject>& object) const;
    void postFailed(hx::ErrorID error) const;
  };
  using Waiters = std::vector<ResultHandler>;

  // For a find: type "unknown", empty version.
  ObserveServerObj(DO_Repository* facade, ::service::ServiceRepository* services, DomainObjectCreator* creator,
                   const std::string& key);
  // For a creation: the type and its version from the creator.
  ObserveServerObj(DO_Repository* facade, ::service::ServiceRepository* services, DomainObjectCreator* creator,
                   const std::string& type, const std::string& key);
  ~ObserveServerObj() override;

  void awaitFindResult(const Success& success, const Failure& failure);
  void awaitCreateResult(const Configure& configure, const Success& success, const Failure& failure);
  // Posts the object to every waiter of the list, in order; empties it.
  void reportSuccess(Waiters& waiters);
  void reportFailure(Waiters& waiters, hx::ErrorID error);
  Waiters& findWaiters() { return mFindWaiters; }
  Waiters& createWaiters() { return mCreateWaiters; }

  // Subscribes to the key unless a subscription is running.
  void resubscribeServerObjChanges();
  // Writes "$type" and "$version" under the lock code.
  void createOnServer(const std::string& lockCode);
  // The object's onShutdownBegin, if there is an object.
  void shutdown();

  // A create reusing an observer made for a find: its record then names
  // the creation's type and that type's version, as a creation observer's
  // does. An observer that already has a type keeps it.
  void adoptCreationType(const std::string& type);
  void setLockCode(const std::string& lockCode) { mLockCode = lockCode; }
  // Never pushes or subscribes again.
  void markRemoved() { mRemoved = true; }

  const SmartPtr<dm::ServerDO>& object() const { return mObject; }
  const std::string& key() const { return mKey; }
  const std::string& lockCode() const { return mLockCode; }
  const std::string& type() const { return mType; }
  const std::string& version() const { return mVersion; }
  bool isSubscribed() const { return mSubscribed; }
  bool isRemoved() const { return mRemoved; }

  // Store answers and signals.
  void onObjectOnServerFoundOrChanged(const Fields& values);
  void onObjectNotFoundOrDisconnected(hx::ErrorID error);
  void onObjectNotCreatedOrDisconnected(hx::ErrorID error);
  void onObjectCreated() {}
  void tryPushToStore() { _tryPushToStore(false); }
  void forcePushExpiringKeysAndResubscribe();
  void updateAtStoreSuccess(std::uint32_t transaction);
  void updateAtStoreFailed(hx::ErrorID error, std::uint32_t transaction);
  void success() {}

  // The values without the store format's "$" fields.
  static Fields valueOf(const Fields& values);
  // The value of the key, or "".
  static std::string get(const Fields& values, const std::string& key);

private:
  void onObjectOnServerFound(const Fields& values);
  void onObjectOnServerChanged(const Fields& values);
  void create(const std::string& type);
  void applyCustomConfiguration();
  void subscribeLocalObjChanges();
  void deserialize(const Fields& values);
  void unsubscribeWhenNotFollowing();
  void _tryPushToStore(bool force);
  void failAll(hx::ErrorID error);
  bool isLive() const;

  Waiters mFindWaiters;
  Waiters mCreateWaiters;
  SmartPtr<dm::ServerDO> mObject;
  SmartPtr<::service::KeyValueService> mStore;
  std::string mKey;
  std::string mLockCode;
  std::string mType;
  std::string mVersion;
  ::service::ServiceRepository* mServices;
  DO_Repository* mFacade;
  DomainObjectCreator* mCreator;
  bool mSubscribed = false;
  bool mRemoved = false;
  // Answers of an earlier subscription (one the link lost, or one ended
  // for a type that does not follow changes) must not touch the current
  // one's state.
  std::uint64_t mSubscription = 0;
  std::shared_ptr<hx::delegate::comfort::ReceiverWatch> mWatch;
};

}  // namespace application::service
