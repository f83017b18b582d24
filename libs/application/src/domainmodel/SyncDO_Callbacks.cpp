#include "domainmodel/SyncDO_Callbacks.h"

#include "delegate/ABind.h"
#include "delegate/Signal.h"
#include "domainmodel/DomainObject.h"

namespace application::dm {

SyncDO_Callbacks::SyncDO_Callbacks(const boost::function<void()>& onSuccess,
                                   const boost::function<void(hx::ErrorID)>& onError)
    : hx::delegate::SyncCallbacks(onSuccess, onError)
{
}

SyncDO_Callbacks::~SyncDO_Callbacks() { disconnect_all(); }

SyncDO_Callbacks::ObjectCallback SyncDO_Callbacks::bindSuccess(const ObjectCallback& callback)
{
  // The base counts the pending success; its own callback is not used.
  hx::delegate::SyncCallbacks::bindSuccess();
  using Signal = hx::delegate::signal<void(const SmartPtr<DomainObject>&, ObjectCallback)>;
  return hx::delegate::ABind1<Signal, ObjectCallback>(hx::delegate::bind(this, &SyncDO_Callbacks::onDO), callback);
}

SyncDO_Callbacks::ListCallback SyncDO_Callbacks::bindDOsSuccessOnly(const ListCallback& callback)
{
  hx::delegate::SyncCallbacks::bindSuccessOnly();
  using Signal = hx::delegate::signal<void(const SmartPtr<ObjectList>&, ListCallback)>;
  return hx::delegate::ABind1<Signal, ListCallback>(hx::delegate::bind(this, &SyncDO_Callbacks::onDOs), callback);
}

void SyncDO_Callbacks::onDO(const SmartPtr<DomainObject>& object, ObjectCallback callback)
{
  if (!callback.empty()) callback(object);
  onSuccess();
}

void SyncDO_Callbacks::onDOs(const SmartPtr<ObjectList>& objects, ListCallback callback)
{
  if (!callback.empty()) callback(objects);
  onSuccess();
}

}  // namespace application::dm
