#include "middleware/ipc/LocalConnectionService.h"

#include "transport/Url.h"

namespace service {

LocalConnectionService::LocalConnectionService() = default;

void LocalConnectionService::connect(const sl::Url_w_SSH_Auth&, const ProxySettings&, const ProxySettings&,
                                     const OnConnected&, const OnError&)
{
  if (mConnected) return;
  mConnected = true;
  notifyChange();
}

void LocalConnectionService::disconnect()
{
  if (!mConnected) return;
  mConnected = false;
  notifyChange();
}

void LocalConnectionService::addLocalPortForwarding(const sl::Url&, const OnListening&, const OnError&) {}

void LocalConnectionService::addRemotePortForwarding(const sl::Url&, const std::string&, const OnListening&,
                                                     const OnError&)
{
}

void LocalConnectionService::setSSHServerUrl(const sl::Url_w_SSH_Auth&) {}

void LocalConnectionService::setHTTPServerUrl(const sl::Url&) {}

void LocalConnectionService::setHTTPSServerUrl(const sl::Url&) {}

void LocalConnectionService::clearRoutingCache() {}

sl::Url LocalConnectionService::localSocks5_IP() const { return sl::Url(std::string()); }

sl::Url LocalConnectionService::getS3BucketUrl() const { return sl::Url(std::string()); }

std::string LocalConnectionService::getS3BucketName() const { return std::string(); }

sl::Url LocalConnectionService::getPortalBaseUrl() const { return sl::Url(std::string()); }

sl::Url LocalConnectionService::getJumpLinkBaseUrl() const { return sl::Url(std::string()); }

}  // namespace service
