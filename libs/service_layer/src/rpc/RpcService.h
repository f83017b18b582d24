#pragma once
// service::RpcService: the program's link to the server's JSON-RPC services,
// under the name "RpcService". Services send their calls to the server (the
// endpoint "server") or, through it, to other clients, and register the
// methods the server may call on this program in rcv(). The change signal
// (Service's Observable base) tells observers that the link's state moved.
//
// Calls are never queued: without a usable channel they fail with
// sl_NotConnectedToServer, posted to the calling thread. A one-shot call
// gets one result or one error (sl_TimeOut after the reply time-out); a
// subscription every result until an error ends it.
//
// Purely abstract. Thread rule: that of Service (the owning thread only).
#include "ErrorID.h"
#include "service/Service.h"
#include "time/DateTime.h"

#include <boost/function.hpp>

#include <string>

namespace service::middleware {
class Addr;
class RpcReceiver;
}  // namespace service::middleware

namespace service {

class RpcService : public Service {
public:
  static constexpr const char cServiceName[] = "RpcService";

  using ResultCallback = boost::function<void(const std::string&)>;
  using ErrorCallback = boost::function<void(hx::ErrorID)>;

  // A one-shot call of `method` ("kvs::get") at the server; `params` is a
  // JSON array text.
  virtual void rpc2server(const std::string& method, const std::string& params, const ResultCallback& onResult,
                          const ErrorCallback& onError) = 0;
  // The same as a subscription.
  virtual void res2server(const std::string& method, const std::string& params, const ResultCallback& onResult,
                          const ErrorCallback& onError) = 0;
  // A one-shot call to the client endpoint named in `addr`, which the server
  // forwards.
  virtual void rpc2client(const middleware::Addr& addr, const std::string& params, const ResultCallback& onResult,
                          const ErrorCallback& onError) = 0;
  virtual void res2client(const middleware::Addr& addr, const std::string& params, const ResultCallback& onResult,
                          const ErrorCallback& onError) = 0;
  virtual bool isConnecting() const = 0;
  // True once the home name is bound: calls can be made.
  virtual bool isConnected() const = 0;
  // The name under which the server and other clients address this program.
  virtual const std::string& home() const = 0;
  // The server's clock now, as measured at the last connection.
  virtual hx::time::DateTime currentServerTime() const = 0;
  // The server time at which the link last became usable.
  virtual hx::time::DateTime connectServerTime() const = 0;
  virtual unsigned int sentMsgs() const = 0;
  virtual unsigned int recMsgs() const = 0;
  virtual void setTimeOutMs(unsigned int ms) = 0;
  // Where the methods the server may call on this program are registered;
  // null once the link has shut down.
  virtual middleware::RpcReceiver* rcv() = 0;
};

}  // namespace service
