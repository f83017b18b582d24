#pragma once
// service::RdpServerService, under the name "RdpServerService": an RDP
// server of this log-on session. This system has no implementation and
// registers none.
//
// It offers the server's local address, its address through the server and
// one text describing the server, and tells of their changes through the
// change signal (Service's Observable base).
//
// Purely abstract. Thread rule: that of Service (the owning thread only).
#include "service/Service.h"

#include <string>

namespace sl {
class Url;
}

namespace service {

class RdpServerService : public Service {
public:
  static constexpr const char cServiceName[] = "RdpServerService";

  virtual sl::Url localUrl() const = 0;
  virtual sl::Url serverUrl() const = 0;
  virtual std::string serverInfo() const = 0;
};

}  // namespace service
