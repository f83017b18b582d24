#include "remoteAccess/rdp/RdpRemoteAccessEndpoint.h"

#include "log/FullLog.h"
#include "network/NetworkConnectionService.h"
#include "service/ServiceRepository.h"

#include <QImage>

namespace service {
namespace {

constexpr const char* kRdpRemoteAccessEndpointSource = "libs/service_layer/src/remoteAccess/rdp/RdpRemoteAccessEndpoint";

}  // namespace

RdpRemoteAccessEndpoint::RdpRemoteAccessEndpoint(ServiceRepository& repository) : mRepository(&repository) {}

RdpRemoteAccessEndpoint::~RdpRemoteAccessEndpoint() { hx::delegate::CallBack::disconnect_all(); }

void RdpRemoteAccessEndpoint::onShutdownBegin() { hx::delegate::CallBack::disconnect_all(); }

void RdpRemoteAccessEndpoint::connectAppsharing(const sl::Url& url, const sl::Url&) { connect(url); }

void RdpRemoteAccessEndpoint::connect(const sl::Url& url)
{
  if (url.equals(mServerUrl)) return;
  // Both results may come from the server connection's thread: they are
  // carried to this endpoint's thread, and dropped once it is gone.
  const auto success = hx::delegate::bind(this, &RdpRemoteAccessEndpoint::onSuc, getThreadInfo());
  const auto failure = hx::delegate::bind(this, &RdpRemoteAccessEndpoint::onFail, getThreadInfo());
  mServerUrl = url;
  connect(url, [success] { success(); }, [failure](hx::ErrorID error) { failure(error); });
}

void RdpRemoteAccessEndpoint::disconnect() {}

void RdpRemoteAccessEndpoint::connect(const sl::Url& url, const OnSuccess& onSuccess, const OnFailure& onFailure)
{
  const auto ready = hx::delegate::bind(this, &RdpRemoteAccessEndpoint::onLocalPortForwarding, getThreadInfo());
  createTunnelViaLocalPortForwarding(
      url, [ready, onSuccess, onFailure](const sl::Url& local) { ready(local, onSuccess, onFailure); }, onFailure);
}

void RdpRemoteAccessEndpoint::createTunnelViaLocalPortForwarding(const sl::Url& url, const OnLocalUrl& onListening,
                                                                 const OnFailure& onFailure)
{
  const SmartPtr<NetworkConnectionService> network = mRepository->instance<NetworkConnectionService>();
  if (!network) return;
  network->addLocalPortForwarding(url, onListening, onFailure);
}

void RdpRemoteAccessEndpoint::onLocalPortForwarding(const sl::Url& local, const OnSuccess& onSuccess,
                                                    const OnFailure&)
{
  if (hx::FullLog::isLevelEnabled(hx::LogProfile))
    hx::FullLog(hx::LogProfile, kRdpRemoteAccessEndpointSource, __LINE__).stream()
        << "connection to rpd-server etablished: " << local.toStringAsIP();
  if (onSuccess) onSuccess();
}

void RdpRemoteAccessEndpoint::onSuc()
{
  if (hx::FullLog::isLevelEnabled(hx::LogProfile))
    hx::FullLog(hx::LogProfile, kRdpRemoteAccessEndpointSource, __LINE__).stream()
        << "Connection to server " << mServerUrl.toString() << " established";
}

void RdpRemoteAccessEndpoint::onFail(hx::ErrorID error)
{
  if (hx::FullLog::isLevelEnabled(hx::LogProfile))
    hx::FullLog(hx::LogProfile, kRdpRemoteAccessEndpointSource, __LINE__).stream()
        << "Connection to address " << mServerUrl.toString() << " failed due to " << error;
}

}  // namespace service
