#include "network/NetworkConnectionService_w_ServerHandshake.h"

#include "TextConversion.h"
#include "delegate/FunctorBox.h"
#include "delegate/bind_w_args.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "network/ServerProperties.h"
#include "network/WebAccessService.h"
#include "presentation/JsonError.h"
#include "presentation/JsonMessage.h"
#include "presentation/JsonReader.h"
#include "presentation/JsonValue.h"
#include "presentation/MessageScopes.h"
#include "razad_rand.h"
#include "startup/VersionInfo.h"
#include "threading/Post.h"
#include "time/Clock.h"

#include <QtCore/QUrl>

#include <utility>

namespace service {

namespace {

using Call = SmartPtr<hx::delegate::Foo_w_ArgsBase>;
using Base = ConnectionOverServerService;

bool isJsonArray(const std::string& text)
{
  sl::JsonValue root;
  return sl::JsonReader::parse(text, root) && root.kind() == sl::JsonValue::Kind::Array;
}

tirem::VersionInfo ownVersion()
{
  return tirem::VersionInfo::createMinVersion(hx::io::getModuleVersion(hx::io::Path::mProcessPathWithName));
}

}  // namespace

NetworkConnectionService_w_ServerHandshake::NetworkConnectionService_w_ServerHandshake()
    : mSelf(std::make_shared<NetworkConnectionService_w_ServerHandshake*>(this))
{
}

NetworkConnectionService_w_ServerHandshake::~NetworkConnectionService_w_ServerHandshake() { *mSelf = nullptr; }

void NetworkConnectionService_w_ServerHandshake::set(STATE state)
{
  if (state == mState) return;
  mState = state;
  notifyChange();
}

void NetworkConnectionService_w_ServerHandshake::connect(const sl::Url_w_SSH_Auth& server, const ProxySettings& proxy,
                                                         const ProxySettings& secondaryProxy,
                                                         const OnConnected& onConnected, const OnError& onFailed)
{
  addPendingConnect(server, onConnected, onFailed);
  if (isConnected()) {
    handleSucessfullConnect();
    return;
  }
  if (hx::time::time_ms() < mBlockedUntilMs && server.equals(mServerUrl)) {
    handleFailedConnect(hx::sl_ServerOverload);
    return;
  }
  // An attempt of ours is answered exactly once, also while the underlying
  // connection still reads as closed (initialising, or its failure report
  // on its way here): a second connect of the base then would be refused
  // and fail every waiting request.
  if (mState == CONNECTING || mState == CHECKING_SERVER) return;
  mLastError = hx::NoError;
  mServerUrl = server;
  set(CONNECTING);
  // The base calls these only while it exists.
  Base::connect(
      server, proxy, secondaryProxy, [this] { postHere([this] { this->onConnected(); }); },
      [this](hx::ErrorID error) { postHere([this, error] { onDisconnected(error); }); });
}

void NetworkConnectionService_w_ServerHandshake::postHere(const boost::function<void()>& call)
{
  const Self self = mSelf;
  const boost::function<void()> guarded = [self, call] {
    if (*self) call();
  };
  hx::threading::post2thread(getThreadInfo(), Call(hx::delegate::bind_w_args(guarded)));
}

void NetworkConnectionService_w_ServerHandshake::addPendingConnect(const sl::Url_w_SSH_Auth& url,
                                                                   const OnConnected& onSuccess,
                                                                   const OnError& onFailure)
{
  mPendingConnects.push_back(PendingConnect{url, onSuccess, onFailure});
}

void NetworkConnectionService_w_ServerHandshake::handleSucessfullConnect()
{
  set(CONNECTED);
  std::deque<PendingConnect> answered;
  answered.swap(mPendingConnects);
  for (const PendingConnect& pending : answered) {
    if (pending.mOnSuccess) hx::threading::post2thread(getThreadInfo(), Call(hx::delegate::bind_w_args(pending.mOnSuccess)));
  }
}

void NetworkConnectionService_w_ServerHandshake::handleFailedConnect(hx::ErrorID error)
{
  set(IDLE);
  mLastError = error;
  std::deque<PendingConnect> answered;
  answered.swap(mPendingConnects);
  for (const PendingConnect& pending : answered) {
    if (pending.mOnFailure)
      hx::threading::post2thread(getThreadInfo(), Call(hx::delegate::bind_w_args(pending.mOnFailure, error)));
  }
}

void NetworkConnectionService_w_ServerHandshake::onDisconnected(hx::ErrorID error) { handleFailedConnect(error); }

void NetworkConnectionService_w_ServerHandshake::onConnected()
{
  set(CHECKING_SERVER);
  download(cServerStateUrl, cServerStateMaxAgeS, &NetworkConnectionService_w_ServerHandshake::onDownloadServerState);
}

void NetworkConnectionService_w_ServerHandshake::download(
    const char* url, unsigned long maxAgeS, void (NetworkConnectionService_w_ServerHandshake::*onData)(const std::string&))
{
  const SmartPtr<WebAccessService> web = webAccess();
  if (!web) {
    onDownloadFailed(hx::hx_NotInitialized);
    return;
  }
  const Self self = mSelf;
  web->download(
      QUrl(QString::fromLatin1(url)), maxAgeS,
      [self, onData](WebAccessService::ByteArrayPtr bytes) {
        if (*self) ((*self)->*onData)(bytes ? bytes->toStdString() : std::string());
      },
      [self](hx::ErrorID error) {
        if (*self) (*self)->onDownloadFailed(error);
      });
}

void NetworkConnectionService_w_ServerHandshake::onDownloadServerState(const std::string& text)
{
  const hx::ErrorID result = interpretServerInfo(text);
  if (result != hx::NoError) {
    HX_LOG(hx::LogWarning) << "the server refuses this client: " << result;
    if (result == hx::sl_ServerOverload) blockReconnectAsServerDemands(text);
    disconnect();
    handleFailedConnect(result);
    return;
  }
  download(cServerPropertiesUrl, cServerPropertiesMaxAgeS,
           &NetworkConnectionService_w_ServerHandshake::onDownloadServerProperties);
}

void NetworkConnectionService_w_ServerHandshake::onDownloadFailed(hx::ErrorID error)
{
  disconnect();
  handleFailedConnect(error);
}

void NetworkConnectionService_w_ServerHandshake::onDownloadServerProperties(const std::string& text)
{
  const hx::ErrorID result = interpretServerProperties(text);
  if (result != hx::NoError) {
    disconnect();
    handleFailedConnect(result);
    return;
  }
  handleSucessfullConnect();
}

hx::ErrorID NetworkConnectionService_w_ServerHandshake::interpretServerInfo(const std::string& text) const
{
  if (text.empty()) return hx::hx_CouldNotReadFile;
  if (!isJsonArray(text)) return hx::sl_DataContentError;
  sl::JsonMessage message;
  message.reset(text);
  try {
    std::string status;
    message.ReadString(status);
    if (status == cStatusOk) return checkForCorrectVersion(message);
    if (status == cStatusTryAgain) return hx::sl_ServerOverload;
    return hx::hx_CouldNotReadFile;
  } catch (const sl::JsonError&) {
    return hx::sl_DataContentError;
  }
}

hx::ErrorID NetworkConnectionService_w_ServerHandshake::checkForCorrectVersion(sl::JsonMessage& message) const
{
  const tirem::VersionInfo own = ownVersion();
  // Closed again by the scope, also when a read throws.
  sl::ReadArrayScope bounds(message);
  if (bounds.count() == 0) return hx::NoError;
  std::string lowestText;
  std::string highestText;
  message.ReadString(lowestText);
  message.ReadString(highestText);
  const tirem::VersionInfo lowest = tirem::VersionInfo::createMinVersion(lowestText);
  const tirem::VersionInfo highest = tirem::VersionInfo::createMinVersion(highestText);
  const bool anyLow = lowest.isAny() || own.isAny();
  if (!anyLow && own.less(lowest)) return hx::sl_ProtocollVersionToOld;
  const bool anyHigh = highest.isAny() || own.isAny();
  if (!anyHigh && highest.less(own)) return hx::sl_ProtocollVersionToNew;
  return hx::NoError;
}

std::uint64_t NetworkConnectionService_w_ServerHandshake::blockDelayMs(std::uint32_t n, unsigned long r)
{
  // In 64 bits: N whole seconds in milliseconds pass 32 bits for large N.
  if (n == 0) return cBlockBaseMs;
  return cBlockBaseMs + static_cast<std::uint64_t>(r % n) * cBlockStepMs;
}

void NetworkConnectionService_w_ServerHandshake::blockReconnectAsServerDemands(const std::string& text)
{
  std::uint32_t n = 0;
  sl::JsonMessage message;
  message.reset(text);
  try {
    std::string status;
    message.ReadString(status);
    unsigned int seconds = 0;
    message.ReadUnsignedInt(seconds);
    n = seconds;
    std::string note;
    message.ReadString(note);
  } catch (const sl::JsonError&) {
    // The server asked for a wait: without a readable N it is the shortest.
  }
  hx::razad_rand generator = hx::razad_rand::create();
  mBlockedUntilMs = hx::time::time_ms() + blockDelayMs(n, generator.getRand());
}

hx::ErrorID NetworkConnectionService_w_ServerHandshake::interpretServerProperties(const std::string& text)
{
  if (text.empty()) return hx::hx_CouldNotReadFile;
  if (!isJsonArray(text)) return hx::sl_DataContentError;
  sl::JsonMessage message;
  message.reset(text);
  std::map<std::string, std::string> read;
  try {
    while (message.HasUnparsedElements()) {
      std::string key;
      message.ReadString(key);
      // A last key without a value is dropped.
      if (!message.HasUnparsedElements()) break;
      std::string value;
      message.ReadString(value);
      read.emplace(std::move(key), std::move(value));
    }
  } catch (const sl::JsonError&) {
    return hx::sl_DataContentError;
  }
  // Recorded keys keep their first value.
  for (auto& entry : read) mServerProperties.insert(std::move(entry));
  return hx::NoError;
}

bool NetworkConnectionService_w_ServerHandshake::isConnected() const
{
  return mState == CONNECTED && Base::state() == Base::CONNECTED;
}

bool NetworkConnectionService_w_ServerHandshake::isConnecting() const
{
  if (isClosed()) return false;
  return mState == CONNECTING || mState == CHECKING_SERVER;
}

hx::ErrorID NetworkConnectionService_w_ServerHandshake::lastError() const
{
  if (mLastError != hx::NoError) return mLastError;
  return Base::lastError();
}

std::string NetworkConnectionService_w_ServerHandshake::serverProperty(const std::string& key) const
{
  const auto found = mServerProperties.find(key);
  return found == mServerProperties.end() ? std::string() : found->second;
}

sl::Url NetworkConnectionService_w_ServerHandshake::getJumpLinkBaseUrl() const
{
  return sl::Url(serverProperty(hx::toString(jumpLinkBaseUrl)));
}

sl::Url NetworkConnectionService_w_ServerHandshake::getS3BucketUrl() const
{
  sl::Url url;
  url.setScheme(sl::URL_SCHEME_HTTP);
  url.setServer(serverProperty(hx::toString(s3BucketUrl)));
  return url;
}

std::string NetworkConnectionService_w_ServerHandshake::getS3BucketName() const
{
  return serverProperty(hx::toString(s3BucketName));
}

sl::Url NetworkConnectionService_w_ServerHandshake::getPortalBaseUrl() const
{
  return sl::Url(serverProperty(hx::toString(portalBaseUrl)));
}

SmartPtr<WebAccessService> NetworkConnectionService_w_ServerHandshake::webAccess()
{
  return instance<WebAccessService>();
}

}  // namespace service
