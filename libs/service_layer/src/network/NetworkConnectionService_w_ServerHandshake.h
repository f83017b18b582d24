#pragma once
// service::NetworkConnectionService_w_ServerHandshake, registered as
// "NetworkConnectionService": the connection to the server as the rest of
// the program knows it. On top of the underlying connection (tunnel, SSH
// network, local SOCKS5 port) it asks the server's web service, through
// that SOCKS5 port, whether it accepts this client ("alive/check.json",
// never from the cache) and reads the server's properties ("services.json",
// up to 60 s old from the cache); only then does the connection count as
// made.
//
// connect answers exactly one of its two callbacks, always posted to the
// service's thread, never from inside the call:
//   - connected (handshake done, underlying connection up): success,
//     without a download;
//   - the same server URL while the block the server demanded lasts:
//     sl_ServerOverload, at once;
//   - an attempt of this service under way: the request joins it; all
//     requests waiting for one attempt get its result in the order of their
//     calls;
//   - otherwise a new attempt.
// An attempt fails with the underlying connection's or a download's error
// unchanged, or with the error of a refusing document:
//   - "try again within seconds" N: sl_ServerOverload, and connects to the
//     same URL are refused for 10 s plus a random whole number of seconds
//     below N (10 s when N is 0 or cannot be read);
//   - "ok" with version bounds that exclude the running program:
//     sl_ProtocollVersionToOld (below the lowest) or
//     sl_ProtocollVersionToNew (above the highest); bounds are inclusive,
//     "*" and an empty bound array accept any version;
//   - an empty state document or another status, an empty properties
//     document: hx_CouldNotReadFile;
//   - a document that is not a JSON array, or with a value missing or of
//     another type where one is read: sl_DataContentError; nothing of it is
//     recorded.
// After a refusal or a failed download the underlying connection is closed
// before the failure is reported. The properties keep the first value each
// key was given for the life of the service; the block ends by time alone
// (the process clock, hx::time::time_ms).
//
// The own version is that of the running program
// (hx::io::getModuleVersion of hx::io::Path::mProcessPathWithName); tests
// set it through the module source of hx::platform.
//
// Thread rule: the service, its callbacks and its downloads run on the
// registry's thread (the Qt main thread). No lock.
#include "ErrorID.h"
#include "network/ConnectionOverServerService.h"
#include "transport/Url.h"
#include "transport/Url_w_SSH_Auth.h"

#include <boost/function.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace sl {
class JsonMessage;
}

namespace service {

class WebAccessService;

class NetworkConnectionService_w_ServerHandshake : public ConnectionOverServerService {
public:
  enum STATE : std::int32_t {
    IDLE = 0,             // no attempt; the last one failed, or none was made
    CONNECTING = 1,       // the underlying connection is being made
    CHECKING_SERVER = 2,  // it is up; the two documents are being read
    CONNECTED = 3,        // the handshake succeeded
  };

  struct PendingConnect {
    sl::Url_w_SSH_Auth mUrl;
    OnConnected mOnSuccess;
    OnError mOnFailure;
  };

  // The two documents, as seen through the SOCKS5 port.
  static constexpr const char cServerStateUrl[] = "http://127.0.0.1:8080/alive/check.json";
  static constexpr const char cServerPropertiesUrl[] = "http://127.0.0.1:8080/services.json";
  static constexpr unsigned long cServerStateMaxAgeS = 0;
  static constexpr unsigned long cServerPropertiesMaxAgeS = 60;
  // The block the server can demand: the base, plus a whole second below N
  // for each step.
  static constexpr std::uint64_t cBlockBaseMs = 10000;
  static constexpr std::uint64_t cBlockStepMs = 1000;
  // The statuses of the state document.
  static constexpr const char cStatusOk[] = "ok";
  static constexpr const char cStatusTryAgain[] = "try again within seconds";

  NetworkConnectionService_w_ServerHandshake();
  ~NetworkConnectionService_w_ServerHandshake() override;

  // See above. Both proxy settings go to the underlying connection unchanged.
  void connect(const sl::Url_w_SSH_Auth& server, const ProxySettings& proxy, const ProxySettings& secondaryProxy,
               const OnConnected& onConnected, const OnError& onFailed) override;

  // Handshake done and the underlying connection connected.
  bool isConnected() const override;
  // False while the underlying connection is closed; else an attempt of
  // this service is under way.
  bool isConnecting() const override;
  // The error of the last failed attempt; without one, the underlying
  // connection's.
  hx::ErrorID lastError() const override;

  // Recorded property values; "" (or a URL of "") for a key never sent.
  std::string serverProperty(const std::string& key) const;
  sl::Url getJumpLinkBaseUrl() const override;
  // An empty URL with scheme http and the value as its server.
  sl::Url getS3BucketUrl() const override;
  std::string getS3BucketName() const override;
  sl::Url getPortalBaseUrl() const override;

  // The registry's web access service (made on the first request).
  SmartPtr<WebAccessService> webAccess();

  STATE handshakeState() const { return mState; }
  // Stores the state and notifies the observers when it changed.
  void set(STATE state);
  using ConnectionOverServerService::set;

  // The decoders of the two documents; see above for what they give. The
  // properties are recorded only from a document read without error.
  hx::ErrorID interpretServerInfo(const std::string& text) const;
  hx::ErrorID interpretServerProperties(const std::string& text);
  // The block that a "try again within seconds" text demands, from now.
  void blockReconnectAsServerDemands(const std::string& text);
  // The delay of the block for N and the drawn random value r.
  static std::uint64_t blockDelayMs(std::uint32_t n, unsigned long r);

  std::uint64_t blockedUntilMs() const { return mBlockedUntilMs; }
  const sl::Url_w_SSH_Auth& serverUrl() const { return mServerUrl; }

private:
  using Self = std::shared_ptr<NetworkConnectionService_w_ServerHandshake*>;

  void addPendingConnect(const sl::Url_w_SSH_Auth& url, const OnConnected& onSuccess, const OnError& onFailure);
  void handleSucessfullConnect();
  void handleFailedConnect(hx::ErrorID error);
  void onConnected();
  void onDisconnected(hx::ErrorID error);
  void onDownloadServerState(const std::string& text);
  void onDownloadFailed(hx::ErrorID error);
  void onDownloadServerProperties(const std::string& text);
  // Reads the version bounds at the message's cursor.
  hx::ErrorID checkForCorrectVersion(sl::JsonMessage& message) const;
  // Posts to the service's thread, run there while the service exists.
  void postHere(const boost::function<void()>& call);
  void download(const char* url, unsigned long maxAgeS,
                void (NetworkConnectionService_w_ServerHandshake::*onData)(const std::string&));

  STATE mState = IDLE;
  hx::ErrorID mLastError = hx::NoError;
  sl::Url_w_SSH_Auth mServerUrl;
  std::uint64_t mBlockedUntilMs = 0;
  std::deque<PendingConnect> mPendingConnects;
  std::map<std::string, std::string> mServerProperties;
  // What the callbacks handed out reach; null once the service is gone.
  Self mSelf;
};

}  // namespace service
