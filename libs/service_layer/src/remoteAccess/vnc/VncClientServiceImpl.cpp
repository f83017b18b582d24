#include "remoteAccess/vnc/VncClientServiceImpl.h"

#include "remoteAccess/vnc/VncRemoteAccessEndpoint.h"
#include "log/FullLog.h"

namespace service {
namespace {
constexpr const char* kVncClientServiceImplSource = "libs/service_layer/src/remoteAccess/vnc/VncClientServiceImpl";
}  // namespace

boost::shared_ptr<IRemoteAccessEndpoint> VncClientServiceImpl::createRemoteAccessEndpoint()
{
  return mEndpoints.handOut<IRemoteAccessEndpoint>(new VncRemoteAccessEndpoint(*serviceRepository()));
}

void VncClientServiceImpl::onCreationDone() { Service::onCreationDone(); }

void VncClientServiceImpl::onShutdownBegin()
{
  Service::onShutdownBegin();
  mEndpoints.reportLiving(kVncClientServiceImplSource, __LINE__);
}

}  // namespace service
