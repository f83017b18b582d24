#pragma once
// service::UrpClientService: the service, registered as "UrpClientService",
// that makes URP viewer endpoints. Each call gives a new endpoint that
// belongs to the caller.
//
// Thread rule: that of Service (the owning thread only).
#include "service/Service.h"

#include <boost/shared_ptr.hpp>

namespace service {

class IRemoteAccessEndpoint;

class UrpClientService : public Service {
public:
  static constexpr const char cServiceName[] = "UrpClientService";

  virtual boost::shared_ptr<IRemoteAccessEndpoint> createRemoteAccessEndpoint() = 0;
};

}  // namespace service
