#pragma once
// service::VncClientService: the service, registered as "VncClientService",
// that makes VNC viewer endpoints. Each call gives a new endpoint that
// belongs to the caller.
//
// Thread rule: that of Service (the owning thread only).
#include "service/Service.h"

#include <boost/shared_ptr.hpp>

namespace service {

class IRemoteAccessEndpoint;

class VncClientService : public Service {
public:
  static constexpr const char cServiceName[] = "VncClientService";

  virtual boost::shared_ptr<IRemoteAccessEndpoint> createRemoteAccessEndpoint() = 0;
};

}  // namespace service
