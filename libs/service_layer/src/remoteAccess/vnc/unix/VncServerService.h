#pragma once
// service::VncServerService, under the name "VncServerService": the road on
// which the local screen reaches a supporter. It offers the VNC server
// helper's local URL (with its password), the server's URL forwarded to it,
// the last failure and the state; its change signal (Service's Observable
// base) tells of every change of these.
//
// Purely abstract. Thread rule: that of Service (the owning thread only).
#include "ErrorID.h"
#include "service/Service.h"

namespace sl {
class Url;
}

namespace service {

class VncServerService : public Service {
public:
  static constexpr const char cServiceName[] = "VncServerService";

  // The forwarded address on the server; empty while there is none.
  virtual sl::Url serverUrl() const = 0;
  // "vnc://127.0.0.1:<port>" with the password as passphrase while the
  // helper listens; empty otherwise.
  virtual sl::Url localUrl() const = 0;
  // The last failure; NoError after a successful forwarding.
  virtual hx::ErrorID lastError() const = 0;
  // From creation until shutdown begins.
  virtual bool isAlive() const = 0;
  // While a forwarding on the server exists.
  virtual bool isRunning() const = 0;
};

}  // namespace service
