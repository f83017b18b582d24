#pragma once
// A "VncClientService" of the tests that makes the real VNC viewer endpoint
// (the client services themselves come with the URP endpoint).
#include "remoteAccess/vnc/VncClientService.h"
#include "remoteAccess/vnc/VncRemoteAccessEndpoint.h"
#include "service/ServiceRepository.h"

namespace service::testing {

class RealVncClientService : public VncClientService {
public:
  boost::shared_ptr<IRemoteAccessEndpoint> createRemoteAccessEndpoint() override
  {
    return boost::shared_ptr<IRemoteAccessEndpoint>(new VncRemoteAccessEndpoint(*serviceRepository()));
  }
};

}  // namespace service::testing
