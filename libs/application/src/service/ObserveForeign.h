#pragma once
// application::service::ObserveForeign: follows one distributed object that
// another process owns. It subscribes to the entry under the looked-up
// address, builds the foreign copy from the first answer (its class from
// the entry's "$type", made through the repository's creator), fills it
// from "$value" as of "$version", keeps its sync state from "$home" and the
// subscription, and answers the callers waiting for the object.
//
// Waiters hear, posted to the observer's thread and in the order they
// asked: the copy; sl_ConnectionClosed while the key/value service does
// not work; sl_UnknownType for an entry whose "$type" has no distributed
// class here (a later value of the entry may still build the copy); the
// subscription's own error (hx_DoesNotExists for a missing entry) before
// a copy exists. Once the copy exists errors only reach its onDisconnected:
// dl_KeyRemoved keeps the contents and clears ENTRY_ALIVE and UP_TO_DATE.
// A "$value" the copy cannot read leaves its earlier contents.
//
// Making one makes the key/value service notify a change, so that every
// published object of the process writes its entry again.
//
// Made, cached and shut down by DistributedDO_Repository. Thread rule: the
// thread that constructs it (the repository's); no locks. Answers of an
// earlier subscription, and those after the observer is gone, do nothing.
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
#include <utility>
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
class DistributedDO_Base;
}  // namespace application::dm

namespace application::service {

class DO_Repository;
class DomainObjectCreator;

class ObserveForeign : public hx::delegate::CallBack, public hx::smart_ptr::Obj, public hx::SingleThreadPolicy {
public:
  using Fields = std::map<std::string, std::string>;
  using Success = boost::function<void(const SmartPtr<dm::DomainObject>&)>;
  using Failure = boost::function<void(hx::ErrorID)>;

  ObserveForeign(DO_Repository* repository, ::service::ServiceRepository* services, DomainObjectCreator* creator,
                 const std::string& address);
  // Drops the waiters without calling them.
  ~ObserveForeign() override;

  void awaitFindResult(const Success& success, const Failure& failure);
  void reportSuccess();
  void reportFailure(hx::ErrorID error);
  // Subscribes when the service works and no subscription runs; fails
  // the waiters with sl_ConnectionClosed while it does not work.
  void renewSubscription();

  void onObjectFoundOrChanged(const Fields& fields);
  void onObjectFound(const Fields& fields);
  void create(const std::string& type);
  void deserialize(const Fields& fields);
  void onObjectNotFoundOrDisconnected(hx::ErrorID error);
  // The copy's onShutdownBegin.
  void shutdown();

  // The field's value, or "".
  static std::string get(const Fields& fields, const std::string& name);

  const SmartPtr<dm::DistributedDO_Base>& object() const { return mObject; }
  const std::string& address() const { return mAddress; }
  bool isSubscribed() const { return mSubscribed; }
  std::size_t waiting() const { return mWaiters.size(); }

private:
  std::vector<std::pair<Success, Failure>> mWaiters;
  SmartPtr<dm::DistributedDO_Base> mObject;
  SmartPtr<::service::KeyValueService> mStore;
  std::string mAddress;
  ::service::ServiceRepository* mServices;
  DO_Repository* mRepository;
  DomainObjectCreator* mCreator;
  bool mSubscribed = false;
  std::uint64_t mSubscription = 0;
  std::shared_ptr<hx::delegate::comfort::ReceiverWatch> mWatch;
};

}  // namespace application::service
