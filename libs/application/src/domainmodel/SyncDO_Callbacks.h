#pragma once
// application::dm::SyncDO_Callbacks: joins several asynchronous finds of
// domain objects into one final result. Per find, pass bindSuccess(...) as
// its success callback and the base's bindError() as its error callback
// (or bindDOsSuccessOnly(...) alone for a find of several objects); once
// every find has answered, the final success callback runs, or the final
// error callback with the first error. The joiner keeps itself alive until
// then, so its maker may drop its reference at once.
//
// Runs where the finds answer (the main thread for the repositories).
// Callbacks handed out do nothing once the joiner is gone.
#include "delegate/CreatePtrType.h"
#include "delegate/SmartPtr.h"
#include "delegate/SyncCallbacks.h"

#include <boost/function.hpp>

#include <deque>

namespace application::dm {

class DomainObject;

class SyncDO_Callbacks : public hx::delegate::SyncCallbacks {
public:
  using ObjectCallback = boost::function<void(const SmartPtr<DomainObject>&)>;
  using ObjectList = hx::smart_ptr::CreatePtrType<std::deque<SmartPtr<DomainObject>>>;
  using ListCallback = boost::function<void(const SmartPtr<ObjectList>&)>;

  SyncDO_Callbacks(const boost::function<void()>& onSuccess, const boost::function<void(hx::ErrorID)>& onError);
  ~SyncDO_Callbacks() override;

  // Counts one pending success; the callback passes the object to
  // `callback` (may be empty) and settles the find.
  ObjectCallback bindSuccess(const ObjectCallback& callback);
  // Counts one pending success and one pending error; the find needs no
  // error callback of the joiner.
  ListCallback bindDOsSuccessOnly(const ListCallback& callback);

  void onDO(const SmartPtr<DomainObject>& object, ObjectCallback callback);
  void onDOs(const SmartPtr<ObjectList>& objects, ListCallback callback);

  using hx::delegate::SyncCallbacks::bindError;
};

}  // namespace application::dm
