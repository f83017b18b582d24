#pragma once
// A network connection service of the tests: connected or not and the
// SOCKS5 address as the test sets them; everything else does nothing. A
// change is announced through notifyChange, as the real one does.
#include "network/NetworkConnectionService.h"
#include "transport/Url.h"

#include <atomic>

namespace service::testing {

class FakeNetwork : public service::NetworkConnectionService {
public:
  // On its owner's thread: sets the state and notifies the observers.
  void setConnected(bool connected)
  {
    mConnected = connected;
    notifyChange();
  }
  void setSocks5(const sl::Url& url) { mSocks5 = url; }
  int socks5Queries() const { return mSocks5Queries; }

  void connect(const sl::Url_w_SSH_Auth&, const ProxySettings&, const ProxySettings&, const OnConnected&,
               const OnError&) override
  {
  }
  void disconnect() override {}
  void addLocalPortForwarding(const sl::Url&, const OnListening&, const OnError&) override {}
  void addRemotePortForwarding(const sl::Url&, const std::string&, const OnListening&, const OnError&) override {}
  void setSSHServerUrl(const sl::Url_w_SSH_Auth&) override {}
  void setHTTPServerUrl(const sl::Url&) override {}
  void setHTTPSServerUrl(const sl::Url&) override {}
  void clearRoutingCache() override {}
  sl::Url localSocks5_IP() const override
  {
    ++mSocks5Queries;
    return mSocks5;
  }
  sl::Url getS3BucketUrl() const override { return sl::Url(); }
  std::string getS3BucketName() const override { return std::string(); }
  sl::Url getPortalBaseUrl() const override { return sl::Url(); }
  sl::Url getJumpLinkBaseUrl() const override { return sl::Url(); }
  bool isConnected() const override { return mConnected; }
  bool isConnecting() const override { return false; }
  bool isClosed() const override { return !mConnected; }
  hx::ErrorID lastError() const override { return hx::NoError; }
  ProxySettings lastUsedProxy() const override { return ProxySettings(); }

private:
  bool mConnected = false;
  sl::Url mSocks5;
  mutable std::atomic<int> mSocks5Queries{0};
};

}  // namespace service::testing
