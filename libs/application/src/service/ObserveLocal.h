#pragma once
// application::service::ObserveLocal: publishes one distributed object that
// this process owns as its entry in the key/value store, under the home
// name of this client, "/" and the object's identity. Publishing sends
// the log-off rule ("$home" becomes "HOME_OFFLINE" when this client's
// session ends) and then the whole entry with its expiry; that repeats
// whenever the store's link changes state while it works (and whenever a
// foreign observer makes the service notify). Every change of the object
// whose JSON text differs from what the store is taken to hold sends only
// "$value". removeFromStore removes the entry and ends all writing.
//
// A failed write is reported to nobody: it empties the copy of the store's
// state, so that the next change sends its text again. Answers that arrive
// after the observer is gone, or after the removal, change nothing.
//
// Made and shut down by DistributedDO_Repository. Thread rule: the thread
// that constructs it (the repository's); no locks.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "policies/SingleThreadPolicy.h"

#include <map>
#include <memory>
#include <string>

namespace service {
class KeyValueService;
}

namespace hx::delegate::comfort {
class ReceiverWatch;
}

namespace application::dm {
class DistributedDO_Base;
}

namespace application::service {

class ObserveLocal : public hx::delegate::CallBack, public hx::smart_ptr::Obj, public hx::SingleThreadPolicy {
public:
  using Fields = std::map<std::string, std::string>;

  // The entry's expiry, set by every whole write and every renewal.
  static constexpr unsigned int cExpirySeconds = 259200;

  explicit ObserveLocal(const SmartPtr<dm::DistributedDO_Base>& object);
  ~ObserveLocal() override;

  // Follows the service's and the object's changes, then writes the whole
  // entry and the current text (each only while the service works).
  void addToStore(const SmartPtr<::service::KeyValueService>& store);
  void tryAddToStore();
  void tryUpdateAtStore();
  // True when writing the fields would change the copy of the store's state.
  bool willChangeServerState(const Fields& fields) const;
  // The fields, plus those of the copy they do not name.
  void updateServerStateCopy(const Fields& fields);
  // The entry key: the service's home name, "/", the object's identity.
  std::string objHome() const;

  void addToStoreSuccess();
  void configureLogoffBehaviourSuccess();
  void addToStoreFailed(hx::ErrorID error);

  // Removes the entry (its answer ignored), stops following both
  // notifications, writes nothing any more, clears ENTRY_ALIVE.
  void removeFromStore();
  // The object's onShutdownBegin.
  void shutdown();

  const SmartPtr<dm::DistributedDO_Base>& object() const { return mObject; }
  const Fields& serverState() const { return mServerState; }
  bool isRemoved() const { return mRemoved; }

private:
  bool canWrite() const;

  SmartPtr<dm::DistributedDO_Base> mObject;
  SmartPtr<::service::KeyValueService> mStore;
  Fields mServerState;
  bool mRemoved = false;
  std::shared_ptr<hx::delegate::comfort::ReceiverWatch> mWatch;
};

}  // namespace application::service
