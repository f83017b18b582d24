#include "remoteAccess/rdp/RdpClientServiceImpl.h"

#include "remoteAccess/rdp/RdpRemoteAccessEndpoint.h"
#include "log/FullLog.h"

namespace service {
namespace {
constexpr const char* kRdpClientServiceImplSource = "libs/service_layer/src/remoteAccess/rdp/RdpClientServiceImpl";
}  // namespace

boost::shared_ptr<IRemoteAccessEndpoint> RdpClientServiceImpl::createRemoteAccessEndpoint()
{
  return mEndpoints.handOut<IRemoteAccessEndpoint>(new RdpRemoteAccessEndpoint(*serviceRepository()));
}

void RdpClientServiceImpl::onCreationDone() { Service::onCreationDone(); }

void RdpClientServiceImpl::onShutdownBegin()
{
  Service::onShutdownBegin();
  mEndpoints.reportLiving(kRdpClientServiceImplSource, __LINE__);
}

}  // namespace service
