#pragma once
// service::RdpClientService: the service, registered as "RdpClientService",
// that makes RDP endpoints. Each call gives a new endpoint that belongs to
// the caller.
//
// Thread rule: that of Service (the owning thread only).
#include "service/Service.h"

#include <boost/shared_ptr.hpp>

namespace service {

class IRemoteAccessEndpoint;

class RdpClientService : public Service {
public:
  static constexpr const char cServiceName[] = "RdpClientService";

  virtual boost::shared_ptr<IRemoteAccessEndpoint> createRemoteAccessEndpoint() = 0;
};

}  // namespace service
