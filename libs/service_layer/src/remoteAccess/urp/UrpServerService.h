#pragma once
// service::UrpServerService, under the name "UrpServerService": the road on
// which the local screen would reach a supporter over URP. This system has
// no implementation and registers none; a log-on session resource takes it
// only when no VNC server service is registered.
//
// It offers four pairs of a local and a server address (system clipboard,
// application sharing, remote control, pointer mouse) and tells of their
// changes through the change signal (Service's Observable base).
//
// Purely abstract. Thread rule: that of Service (the owning thread only).
#include "service/Service.h"

namespace sl {
class Url;
}

namespace service {

class UrpServerService : public Service {
public:
  static constexpr const char cServiceName[] = "UrpServerService";

  // Asked once by the resource that takes the service, before it observes
  // it: start serving.
  virtual void startServing() = 0;

  virtual sl::Url localSystemClipboardUrl() const = 0;
  virtual sl::Url serverSystemClipboardUrl() const = 0;
  virtual sl::Url localAppSharingUrl() const = 0;
  virtual sl::Url serverAppSharingUrl() const = 0;
  virtual sl::Url localRemoteControlUrl() const = 0;
  virtual sl::Url serverRemoteControlUrl() const = 0;
  virtual sl::Url localPointerMouseUrl() const = 0;
  virtual sl::Url serverPointerMouseUrl() const = 0;
};

}  // namespace service
