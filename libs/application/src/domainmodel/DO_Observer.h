#pragma once
// application::dm::DO_Observer: waits on one domain object until its handler
// says it is done, keeping itself alive meanwhile, so that whoever starts
// the wait may let go of it at once. The handler runs at every change
// signal of the object, the first time for the state the object is in when
// the observer is made, with a flag that starts true: a handler that leaves
// it true is done, and the observer lets go of itself, which ends its
// connection; one that sets it false waits for a later change.
//
// create connects and announces the object's change while it holds the new
// observer itself, so a handler that is done at once (on a thread without a
// queue the announcement runs inside the call) never ends the observer
// under its own feet. An observer whose object goes away first is not
// called again.
//
// Thread rule: the observed object's thread; no locks.
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"

#include <boost/function.hpp>

namespace application::dm {

class DomainObject;

class DO_Observer : public hx::smart_ptr::Obj, public hx::delegate::CallBack {
public:
  using Handler = boost::function<void(bool*)>;

  // The observer of `object` with `handler`, already waiting; the caller
  // need not keep it. A null object or an empty handler makes none.
  static SmartPtr<DO_Observer> create(DomainObject* object, const Handler& handler);
  ~DO_Observer() override;

  // The receiver of the object's change signal.
  void onObjChanged();

  // Whether the handler has not said done yet.
  bool isWaiting() const { return bool(mSelf); }

private:
  explicit DO_Observer(const Handler& handler);

  Handler mHandler;
  SmartPtr<DO_Observer> mSelf;
};

}  // namespace application::dm
