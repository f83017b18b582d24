#include "middleware/ipc/LocalConnectionService.h"

#include "delegate/bind_w_args.h"
#include "time/PeriodicTimer.h"
#include "transport/Url.h"

namespace service {

LocalConnectionService::LocalConnectionService(unsigned retryMs) : mRetryMs(retryMs) {}

LocalConnectionService::~LocalConnectionService() { stopRetry(); }

void LocalConnectionService::onShutdownBegin()
{
  mFinished = true;
  stopRetry();
  NetworkConnectionService::onShutdownBegin();
}

void LocalConnectionService::connect(const sl::Url_w_SSH_Auth&, const ProxySettings&, const ProxySettings&,
                                     const OnConnected&, const OnError&)
{
  setConnected(true);
}

void LocalConnectionService::disconnect()
{
  // Whoever takes the service down wants it down.
  stopRetry();
  setConnected(false);
}

void LocalConnectionService::setConnected(bool connected)
{
  if (mConnected == connected) return;
  mConnected = connected;
  notifyChange();
}

void LocalConnectionService::onFollowerSession(FollowerSession session)
{
  switch (session) {
    case FollowerSession::Connected:
      mEverConnected = true;
      mAttemptUnderWay = false;
      stopRetry();
      break;
    case FollowerSession::Connecting: break;
    case FollowerSession::Down:
      mAttemptUnderWay = false;
      if (mRetry || !mEverConnected || mFinished || mRetryMs == 0 || !mConnected) break;
      mRetry = std::make_unique<hx::time::PeriodicTimer>();
      mRetry->start_wo_initialCall(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                       this, &LocalConnectionService::retry, getThreadInfo(), nullptr)),
                                   mRetryMs, "LocalConnectionService::retry");
      break;
    case FollowerSession::Finished:
      mFinished = true;
      stopRetry();
      break;
  }
}

void LocalConnectionService::retry()
{
  if (!mRetry || mFinished) return;
  // The endpoint asks for a channel when the service comes up: down on one
  // tick, up on the next, so that it sees both changes. An attempt under
  // way is waited for.
  if (!mConnected) {
    mAttemptUnderWay = true;
    setConnected(true);
  } else if (!mAttemptUnderWay) {
    setConnected(false);
  }
}

void LocalConnectionService::stopRetry()
{
  if (mRetry) mRetry->stopTimer();
  mRetry.reset();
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
