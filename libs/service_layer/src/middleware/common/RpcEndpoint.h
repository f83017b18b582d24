#pragma once
// service::middleware::RpcEndpoint: one JSON-RPC peer of the program. It
// sends calls to an address and routes each reply to the caller's callbacks
// (rpc: one-shot, with a reply time-out; res: a subscription that gets every
// result until an error, the loss of the channel or shutdown), and answers
// the calls that arrive through the handlers in its receiver registry.
//
// Calls are never queued: without exactly one open channel they fail at
// once, reported on the calling thread after the call has returned.
//
// Thread rule: bound to the thread that creates it; every operation runs
// there. The base only records that its two hooks were called.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "delegate/Signal.h"
#include "middleware/common/Addr.h"
#include "middleware/common/RpcReceiver.h"
#include "policies/SingleThreadPolicy.h"

#include <boost/function.hpp>

#include <string>

namespace service::middleware {

class RpcEndpoint : public hx::SingleThreadPolicy, public hx::smart_ptr::Obj, public hx::delegate::CallBack {
public:
  using ResultCallback = boost::function<void(const std::string&)>;
  using ErrorCallback = boost::function<void(hx::ErrorID)>;

  RpcEndpoint();
  ~RpcEndpoint() override;

  virtual void onCreationDone();
  virtual void onShutdownBegin();
  // A one-shot call: `params` is a JSON array text; onResult gets the
  // result (a JSON array text) once, or onError a code once.
  virtual void rpc(const Addr& addr, const std::string& params, const ResultCallback& onResult,
                   const ErrorCallback& onError) = 0;
  // A subscription: onResult for every result, onError ends it.
  virtual void res(const Addr& addr, const std::string& params, const ResultCallback& onResult,
                   const ErrorCallback& onError) = 0;
  // Emitted (always later, from the endpoint's queue) when the session state
  // may have changed.
  virtual hx::delegate::signal<void()>& sessionChangeEvent() = 0;
  virtual bool isConnecting() const = 0;
  virtual bool isConnected() const = 0;
  virtual const std::string& home() const = 0;
  virtual void home(const std::string& name) = 0;
  virtual unsigned int sentMsgs() const = 0;
  virtual unsigned int recMsgs() const = 0;
  // Outcome of the latest answer written for a received call.
  virtual hx::ErrorID lastError() const = 0;
  virtual void setTimeOutMs(unsigned int ms) = 0;

  RpcReceiver& rcv() { return mReceiver; }
  bool creationDone() const { return mCreationDone; }
  bool shutdownBegun() const { return mShutdownBegun; }

  // Where services register the handlers of calls for this endpoint.
  RpcReceiver mReceiver;

private:
  bool mCreationDone = false;
  bool mShutdownBegun = false;
};

}  // namespace service::middleware
