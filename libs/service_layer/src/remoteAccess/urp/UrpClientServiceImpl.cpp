#include "remoteAccess/urp/UrpClientServiceImpl.h"

#include "remoteAccess/urp/UrpRemoteAccessEndpoint.h"

namespace service {

boost::shared_ptr<IRemoteAccessEndpoint> UrpClientServiceImpl::createRemoteAccessEndpoint()
{
  return mEndpoints.handOut<IRemoteAccessEndpoint>(new UrpRemoteAccessEndpoint(*serviceRepository()));
}

void UrpClientServiceImpl::onCreationDone() { Service::onCreationDone(); }

void UrpClientServiceImpl::onShutdownBegin()
{
  Service::onShutdownBegin();
}

}  // namespace service
