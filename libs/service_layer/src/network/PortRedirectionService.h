#pragma once
// service::PortRedirectionService, under the name "PortRedirectionService":
// makes local TCP services reachable on the server side through the
// connection to the server, shares one remote forwarding among all who ask
// for the same local address, and tells through its change signal when the
// server's own address becomes known, changes or is lost (the cue for its
// users to ask for forwardings).
//
// Every callback is posted to the service's thread and never runs inside the
// call that caused it. Thread rule: that of Service (the owning thread only).
#include "ErrorID.h"
#include "service/Service.h"

#include <boost/function.hpp>

namespace sl {
class Url;
}

namespace service {

class PortRedirectionService : public Service {
public:
  static constexpr const char cServiceName[] = "PortRedirectionService";

  using OnUrl = boost::function<void(const sl::Url&)>;
  using OnError = boost::function<void(hx::ErrorID)>;

  // A local port leading to `target` behind the server; passed straight to
  // the connection, without sharing or bookkeeping.
  virtual void addLocalPortForwarding(const sl::Url& target, const OnUrl& onSuccess, const OnError& onFailure) = 0;
  // `local` reachable on the server: onSuccess with the server's URL for it
  // (the local URL with the server's address and the forwarded port; scheme
  // and passphrase kept) or onFailure. After a success, onFailure may still
  // come once, when the forwarding is lost.
  virtual void addRemotePortForwarding(const sl::Url& local, const OnUrl& onSuccess, const OnError& onFailure) = 0;
  // The connection and its JSON-RPC link are up and the server's address is
  // known.
  virtual bool isWorking() const = 0;
};

}  // namespace service
