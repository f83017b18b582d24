#pragma once
// service::RemoteAccessClientService, registered as
// "RemoteAccessClientService": gives the domain model the facade of a
// remote screen (RemoteAccessEndpoint). Every call makes a new facade on
// this service's repository, which belongs to the caller; the service only
// watches the facades it handed out and reports nothing at shutdown.
//
// Thread rule: that of Service (the owning thread only).
#include "remoteAccess/HandedOutEndpoints.h"
#include "service/Service.h"

#include <boost/shared_ptr.hpp>

namespace service {

class RemoteAccessEndpoint;

class RemoteAccessClientService : public Service {
public:
  static constexpr const char cServiceName[] = "RemoteAccessClientService";

  // The facade's own onCreationDone is not called here.
  boost::shared_ptr<RemoteAccessEndpoint> createRemoteAccessEndpoint();

  void onCreationDone() override;
  void onShutdownBegin() override;

  const HandedOutEndpoints& handedOut() const { return mEndpoints; }

private:
  HandedOutEndpoints mEndpoints;
};

}  // namespace service
