#include "remoteAccess/RemoteAccessClientService.h"

#include "remoteAccess/RemoteAccessEndpoint.h"

namespace service {

boost::shared_ptr<RemoteAccessEndpoint> RemoteAccessClientService::createRemoteAccessEndpoint()
{
  return mEndpoints.handOut(new RemoteAccessEndpoint(*serviceRepository()));
}

void RemoteAccessClientService::onCreationDone() { Service::onCreationDone(); }

// Facades still held at shutdown are the domain model's to end; nothing is
// reported for them.
void RemoteAccessClientService::onShutdownBegin() { Service::onShutdownBegin(); }

}  // namespace service
