#pragma once
// service::middleware::JSON_ChannelFactory: what a JSON-RPC endpoint asks
// for a channel each time it starts a connect attempt. operator() starts one
// attempt and returns at once; later exactly one of the callbacks reports
// it, from the factory's network thread: onChannel with a channel whose
// handshakes are done, or onError with the transport's code. Failed
// attempts count in connectAttempts() too.
//
// Thread rule: bound to the thread that constructs it (the endpoint's);
// operator() runs there. The endpoint owns its factory.
#include "ErrorID.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "policies/SingleThreadPolicy.h"

#include <boost/function.hpp>

namespace sl {
class JSON2TransportLayerAdapter;
}

namespace service::middleware {

class JSON_ChannelFactory : public hx::smart_ptr::Obj, public hx::SingleThreadPolicy {
public:
  using OnChannel = boost::function<void(const SmartPtr<sl::JSON2TransportLayerAdapter>&)>;
  using OnError = boost::function<void(hx::ErrorID)>;

  ~JSON_ChannelFactory() override = default;
  virtual void operator()(const OnChannel& onChannel, const OnError& onError) = 0;
  virtual unsigned int connectAttempts() const = 0;
  // Whether its channels are connections accepted from others rather than
  // ones it makes: such an endpoint has nothing to ask for again after a
  // loss.
  virtual bool listens() const { return false; }
};

}  // namespace service::middleware
