#pragma once
// application::dm::DO_Binder: turns the asynchronous results of a repository
// request into log lines or into updates of a receiver's slot.
//
// The log binders wrap an error callback so that an error is logged (or, for
// expected errors, only passed on) before the callback runs. The slot
// binders fill a receiver's SmartPtr slot with a found object, optionally
// moving the receiver's change subscription to it; they use no state of the
// object they are called on, so every domain object and view model can call
// them on itself.
//
// Everything runs on the calling thread, which for a repository's answers is
// the main thread. Handler calls that the binders post go to the current
// thread's queue and run after the current work. A callback whose receiver
// has disconnected (its destructor ran disconnect_all) does nothing.
#include "ErrorID.h"
#include "delegate/ReceiverWatch.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/Identity.h"
#include "policies/SingleThreadPolicy.h"
#include "threading/Post.h"

#include <boost/function.hpp>

#include <memory>
#include <string>

namespace application::dm {

class DO_Binder : public hx::SingleThreadPolicy {
public:
  using ErrorCallback = boost::function<void(hx::ErrorID)>;

  DO_Binder() = default;
  ~DO_Binder() override;

  // "Zugriff auf Object '<identity>' mit der Methode '<method>' im
  // Repository schlug fehl: ".
  static std::string formatOutput(const Identity& identity, const std::string& method);
  // A callback that logs the error as a LogError line (the text of
  // formatOutput, built now, followed by the error's name) and then calls
  // `callback` (when set) with the error.
  static ErrorCallback bindLogError(const Identity& identity, const std::string& method, const ErrorCallback& callback);
  static void logError(hx::ErrorID error, std::string text, ErrorCallback callback);
  // The same for expected errors: nothing is logged, the callback is called.
  static ErrorCallback bindLogWarning(const Identity& identity, const std::string& method,
                                      const ErrorCallback& callback);
  static void logWarning(hx::ErrorID error, std::string text, ErrorCallback callback);

  // The callback runs exchangeAndSubscribeDO with the found object.
  template <class T, class R>
  boost::function<void(const SmartPtr<T>&)> bindExchangeAndSubscribeDO(SmartPtr<T>* slot, R* receiver,
                                                                       void (R::*handler)())
  {
    auto watch = watchOf(receiver);
    return [slot, receiver, handler, watch](const SmartPtr<T>& found) {
      if (watch->isLive()) exchangeAndSubscribeDO(found, slot, receiver, handler);
    };
  }
  // The callback (its error is not used) runs clearAndUnsubscribeDO.
  template <class T, class R>
  ErrorCallback bindClearAndUnsubscribeDO(SmartPtr<T>* slot, R* receiver, void (R::*handler)())
  {
    auto watch = watchOf(receiver);
    return [slot, receiver, handler, watch](hx::ErrorID) {
      if (watch->isLive()) clearAndUnsubscribeDO(slot, receiver, handler);
    };
  }
  // The callback runs setDO with the found object.
  template <class T, class R>
  boost::function<void(const SmartPtr<T>&)> bindSetDO(SmartPtr<T>* slot, R* receiver, void (R::*handler)())
  {
    auto watch = watchOf(receiver);
    return [slot, receiver, handler, watch](const SmartPtr<T>& found) {
      if (watch->isLive()) setDO(found, slot, receiver, handler);
    };
  }
  // The callback (its error is not used) runs clearDO.
  template <class T, class R>
  ErrorCallback bindClearDO(SmartPtr<T>* slot, R* receiver, void (R::*handler)())
  {
    auto watch = watchOf(receiver);
    return [slot, receiver, handler, watch](hx::ErrorID) {
      if (watch->isLive()) clearDO(slot, receiver, handler);
    };
  }

  // Nothing when `found` is what the slot holds (both empty included).
  // Otherwise the receiver stops hearing the old object, the slot takes the
  // found one and, when it is set, the receiver's handler is connected to its
  // change signal on the receiver's thread and the object notifies once
  // (from the queue). For an empty `found` the handler runs at once and
  // once more from the queue.
  template <class T, class R>
  static void exchangeAndSubscribeDO(const SmartPtr<T>& found, SmartPtr<T>* slot, R* receiver, void (R::*handler)())
  {
    if (found == *slot) return;
    if (*slot) (*slot)->changeSignal().disconnect(receiver);
    *slot = found;
    if (found) {
      found->onChangesNotify(receiver, handler);
    } else {
      (receiver->*handler)();
      postHandler(receiver, handler);
    }
  }
  // Nothing on an empty slot; otherwise exchangeAndSubscribeDO with an empty
  // pointer.
  template <class T, class R>
  static void clearAndUnsubscribeDO(SmartPtr<T>* slot, R* receiver, void (R::*handler)())
  {
    if (!*slot) return;
    exchangeAndSubscribeDO(SmartPtr<T>(), slot, receiver, handler);
  }
  // Nothing when the slot holds `found`; otherwise stores it and posts one
  // call of the handler. Subscribes to nothing.
  template <class T, class R>
  static void setDO(const SmartPtr<T>& found, SmartPtr<T>* slot, R* receiver, void (R::*handler)())
  {
    if (found == *slot) return;
    *slot = found;
    postHandler(receiver, handler);
  }
  // Nothing on an empty slot; otherwise empties it and posts one call of the
  // handler.
  template <class T, class R>
  static void clearDO(SmartPtr<T>* slot, R* receiver, void (R::*handler)())
  {
    if (!*slot) return;
    slot->reset();
    postHandler(receiver, handler);
  }

private:
  template <class R>
  static std::shared_ptr<hx::delegate::comfort::ReceiverWatch> watchOf(R* receiver)
  {
    return std::make_shared<hx::delegate::comfort::ReceiverWatch>(static_cast<hx::delegate::CallBack*>(receiver),
                                                                  receiver);
  }
  template <class R>
  static void postHandler(R* receiver, void (R::*handler)())
  {
    hx::threading::post2current(
        SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(receiver, handler, nullptr, nullptr)));
  }
};

}  // namespace application::dm
