#pragma once
// hx::delegate::comfort::CrossThreadCallBack: the queued call of one
// connection (a function or a receiver's method with copied arguments). It
// keeps the receiver alive until the call object goes, and delivers nothing
// when the receiver's destruction had already begun on another thread when
// the call was made.
//
// The connection decides at delivery whether it is still live (a receiver
// that disconnected meanwhile is not called); the call owns it.
#include "delegate/Foo_w_ArgsBase.h"
#include "delegate/HoldAlive.h"

#include <memory>

namespace hx::delegate::comfort {

class CrossThreadCallBack : public Foo_w_ArgsBase {
public:
  // The one connection a call carries: calls its target with the values of
  // the argument record (null for calls without arguments) unless the
  // connection died meanwhile.
  class Connection {
  public:
    virtual ~Connection() = default;
    virtual void call(smart_ptr::Obj* args) const = 0;
  };

  // `receiverObj` and `args` may be null; `connection` passes to the call.
  CrossThreadCallBack(smart_ptr::Obj* receiverObj, std::unique_ptr<Connection> connection,
                      smart_ptr::Obj* args, const SmartPtr<threading::ThreadInfo>& threadContext,
                      const SmartPtr<threading::CountableEvent>& event);
  ~CrossThreadCallBack() override;

  void deliver() const override;
  // False when the receiver was refused at creation: delivery does nothing.
  bool isDeliverable() const { return mDeliverable; }

private:
  // Destroyed in reverse order: the connection, the arguments, then the
  // guard (which may delete the receiver when it held the last reference).
  smart_ptr::HoldAlive mKeepAlive;
  SmartPtr<smart_ptr::Obj> mArgs;
  std::unique_ptr<Connection> mSignal;
  bool mDeliverable;
};

}  // namespace hx::delegate::comfort
