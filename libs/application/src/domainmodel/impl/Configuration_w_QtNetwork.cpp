// The network, server, update and computer-identity settings.
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "domainmodel/impl/private/QtText.h"
#include "domainmodel/impl/MainServiceHosts.h"

#include "Encrypt.h"
#include "command_line/OptionQueries.h"
#include "io/SettingsPersister.h"
#include "transport/SSHClientKey.h"
#include "UiTools/WebAddresses.h"

#include <algorithm>
#include <mutex>

namespace application::dm {
namespace {

constexpr char kNetwork[] = "network";
constexpr char kAnonymousNetwork[] = "anonymous_network";
constexpr char kSharedLogin[] = "shared_login";
constexpr char kCachedNetwork[] = "cached_network";
constexpr char kServerAddress[] = "ServerAddress";
constexpr char kUpdateAddress[] = "UpdateAdress";
constexpr char kToolConfigAddress[] = "ToolConfigAddress";
constexpr char kNextUpdateSearch[] = "nextSearchForUpdates";
constexpr char kIgnoredUpdateVersion[] = "IgnoredUpdateVersion";
constexpr char kComputer[] = "computer";
constexpr char kComputerSecret[] = "computer-secret";

constexpr char kDefaultUpdateAddress[] = "http://127.0.0.1:8080/update/description.xml";
constexpr char kDefaultToolConfigAddress[] = "http://127.0.0.1:8080/tool/config.xml";
constexpr unsigned kGatewayPort = 443;

std::mutex& hostsLock()
{
  static std::mutex lock;
  return lock;
}

// The built-in names, the main service's replaced by the deployment's list
// when it gives one (read once, on first use).
Configuration_w_Qt::ServerHosts& hosts()
{
  static Configuration_w_Qt::ServerHosts value = [] {
    Configuration_w_Qt::ServerHosts builtIn{{"gw1.norvale.de", "gw2.norvale.de", "gw3.norvale.de"},
                                            "gw.brevanta.de"};
    std::vector<std::string> deployed = MainServiceHosts::read(MainServiceHosts::defaultPath());
    if (!deployed.empty()) builtIn.main = std::move(deployed);
    return builtIn;
  }();
  return value;
}

::service::ProxySettings proxyFrom(const SettingsPersister& store, const std::string& key)
{
  ::service::ProxySettings settings;
  if (store.hasValue(key) && settings.readXmlText(store.valueAsString(key, "")) != hx::NoError)
    settings = ::service::ProxySettings();
  return settings;
}

bool valid(const sl::Url& url) { return !url.getServer().empty() && url.getPortAsInt() > 0; }

bool isSecondService(const sl::Url& url) { return url.getServer() == Configuration_w_Qt::serverHosts().second; }

bool isKnown(const sl::Url& url)
{
  const Configuration_w_Qt::ServerHosts known = Configuration_w_Qt::serverHosts();
  return url.getServer() == known.second ||
         std::find(known.main.begin(), known.main.end(), url.getServer()) != known.main.end();
}

Url urlFrom(const SettingsPersister& store, const char* key, const char* defaultText)
{
  return Url(sl::Url(store.hasValue(key) ? store.valueAsString(key, "") : std::string(defaultText)));
}

}  // namespace

Configuration_w_Qt::ServerHosts Configuration_w_Qt::serverHosts()
{
  std::lock_guard<std::mutex> guard(hostsLock());
  return hosts();
}

void Configuration_w_Qt::setServerHosts(const ServerHosts& value)
{
  std::lock_guard<std::mutex> guard(hostsLock());
  hosts() = value;
}

ComputerIdentity Configuration_w_Qt::getComputerIdentity() const
{
  return ComputerIdentity(mAllUsersStore->valueAsString(kComputer, ""));
}

std::string Configuration_w_Qt::getComputerSecret() const
{
  const SettingsPersister* secrets = allUsersSecrets();
  return secrets ? hx::decrypt(secrets->valueAsString(kComputerSecret, "")) : std::string();
}

void Configuration_w_Qt::setComputerIdentity(const ComputerIdentity& identity, const std::string& secret)
{
  if (identity == getComputerIdentity() && secret == getComputerSecret()) return;
  if (!changeAllUsers(kComputer, QVariant(qtText(identity.name())), "the computer's identity")) return;
  if (SettingsPersister* secrets = allUsersSecrets())
    secrets->setValue(std::string(kComputerSecret), QVariant(qtText(hx::encrypt(secret, cComputerSecretKey))));
  sync();
  notifyChange();
}

tirem::VersionInfo Configuration_w_Qt::ignoredUpdateVersion() const
{
  tirem::VersionInfo version;
  version.initMin(userText(kIgnoredUpdateVersion, "-1"));
  return version;
}

void Configuration_w_Qt::ignoredUpdateVersion(const tirem::VersionInfo& version)
{
  const tirem::VersionInfo current = ignoredUpdateVersion();
  if (!current.less(version) && !version.less(current)) return;
  if (current.isAny() || version.isAny()) return;
  changeUser(kIgnoredUpdateVersion, QVariant(qtText(version.asString())), true);
}

CurrentOnlineState Configuration_w_Qt::getDesiredOnlineState() const { return mDesiredOnlineState; }

void Configuration_w_Qt::setDesiredOnlineState(CurrentOnlineState state)
{
  const bool changed = state != mDesiredOnlineState;
  mDesiredOnlineState = state;
  if (changed) notifyChange();
}

Url_w_SSH_Auth Configuration_w_Qt::getServerAddress() const
{
  Url_w_SSH_Auth address(mAllUsersStore->valueAsString(kServerAddress, ""));
  // A deployment file of the tunnel, read at run time and never stored here.
  address.setClientPrivateKey(sl::SSHClientKey::get());
  return address;
}

void Configuration_w_Qt::setServerAddress(const Url_w_SSH_Auth& address)
{
  if (address.equals(getServerAddress())) return;
  if (!changeAllUsers(kServerAddress, QVariant(qtText(address.toEscapedString())), "the server address")) return;
  sync();
  notifyChange();
}

void Configuration_w_Qt::setServerToDefaultAddress()
{
  const ServerHosts known = serverHosts();
  Url_w_SSH_Auth address(known.main.empty() ? std::string() : known.main.front(), kGatewayPort, "");
  address.setScheme(sl::URL_SCHEME_HTTPS);
  setServerAddress(address);
}

void Configuration_w_Qt::selectWorkingServer(const Url_w_SSH_Auth& address)
{
  if (valid(address)) setServerAddress(address);
  if (!valid(getServerAddress())) setServerToDefaultAddress();
}

bool Configuration_w_Qt::wouldSwitchToBrevantaServer(const Url_w_SSH_Auth& candidate) const
{
  const Url_w_SSH_Auth current = getServerAddress();
  return valid(current) && valid(candidate) && !isSecondService(current) && isSecondService(candidate);
}

bool Configuration_w_Qt::wouldSwitchFromBrevantaServer(const Url_w_SSH_Auth& candidate) const
{
  const Url_w_SSH_Auth current = getServerAddress();
  return valid(current) && valid(candidate) && isSecondService(current) && !isSecondService(candidate);
}

bool Configuration_w_Qt::wouldSwitchToCustomerServer(const Url_w_SSH_Auth& candidate) const
{
  const Url_w_SSH_Auth current = getServerAddress();
  return valid(current) && valid(candidate) && isKnown(current) && !isKnown(candidate);
}

bool Configuration_w_Qt::wouldSwitchFromCustomerServer(const Url_w_SSH_Auth& candidate) const
{
  const Url_w_SSH_Auth current = getServerAddress();
  return valid(current) && valid(candidate) && !isKnown(current) && isKnown(candidate);
}

void Configuration_w_Qt::presetConnectionServerAdress()
{
  const std::string stored = getServerAddress().toEscapedString();
  const std::string given = mCommandLine ? hx::getFirstOptionString(*mCommandLine, "gateway", stored) : stored;
  const Url_w_SSH_Auth address(tools::getGatewayAdress(given));
  if (valid(address))
    setServerAddress(address);
  else
    setServerToDefaultAddress();
}

::service::ProxySettings Configuration_w_Qt::readSplitProxy(const std::string& key) const
{
  ::service::ProxySettings settings = proxyFrom(*mAllUsersStore, key);
  if (const SettingsPersister* secrets = allUsersSecrets(); secrets && secrets->hasValue(key))
    settings.mLogin = proxyFrom(*secrets, key).mLogin;
  return settings;
}

bool Configuration_w_Qt::writeSplitProxy(const std::string& key, const ::service::ProxySettings& settings,
                                         const char* what)
{
  // Host and behaviour for every account; the login for the owner alone.
  ::service::ProxySettings withoutLogin = settings;
  withoutLogin.mLogin = ::service::ProxySettings::Login();
  if (!changeAllUsers(key.c_str(), QVariant(qtText(withoutLogin.asXmlText())), what)) return false;
  if (SettingsPersister* secrets = allUsersSecrets()) {
    ::service::ProxySettings loginOnly;
    loginOnly.mLogin = settings.mLogin;
    secrets->setValue(std::string(key), QVariant(qtText(loginOnly.asXmlText())));
  }
  return true;
}

::service::ProxySettings Configuration_w_Qt::networkSettings() const
{
  ::service::ProxySettings result;
  if (mUserStore)
    result = proxyFrom(*mUserStore, kNetwork);
  else if (mAllUsersStore->hasValue(kAnonymousNetwork))
    result = readSplitProxy(kAnonymousNetwork);
  if (mAllUsersStore->hasValue(kSharedLogin)) {
    const ::service::ProxySettings shared = proxyFrom(*mAllUsersStore, kSharedLogin);
    if (result.mAddr.mHost == shared.mAddr.mHost && result.mLogin == ::service::ProxySettings::Login())
      result.mLogin = shared.mLogin;
  }
  return result;
}

void Configuration_w_Qt::userNetworkSettings(const ::service::ProxySettings& settings)
{
  if (mUserStore) mUserStore->setValue(std::string(kNetwork), QVariant(qtText(settings.asXmlText())));
  // This account's own settings stand when the copy for every account is
  // refused.
  if (!writeSplitProxy(kAnonymousNetwork, settings, "the network settings") && !mUserStore) return;
  sync();
  notifyChange();
}

::service::ProxySettings Configuration_w_Qt::cachedNetworkSettings() const { return readSplitProxy(kCachedNetwork); }

void Configuration_w_Qt::cachedNetworkSettings(const ::service::ProxySettings& settings)
{
  if (!settings.mAddr.mHost.empty()) {
    writeSplitProxy(kCachedNetwork, settings, "the cached network settings");
    return;
  }
  if (!changeAllUsers(kCachedNetwork, QVariant(), "the cached network settings")) return;
  if (SettingsPersister* secrets = allUsersSecrets()) secrets->remove(QLatin1String(kCachedNetwork));
}

void Configuration_w_Qt::sharedProxyLogin(const ::service::ProxySettings& settings)
{
  // Shared with every account on purpose: one proxy login for the computer.
  if (!changeAllUsers(kSharedLogin, QVariant(qtText(settings.asXmlText())), "the shared proxy login")) return;
  sync();
  notifyChange();
}

Url Configuration_w_Qt::getGlobalUpdateAddress() const
{
  if (!mUpdateAddressOverride.getServer().empty() || !mUpdateAddressOverride.getPath().empty())
    return mUpdateAddressOverride;
  return urlFrom(*mAllUsersStore, kUpdateAddress, kDefaultUpdateAddress);
}

void Configuration_w_Qt::setGlobalUpdateAdress(const Url& url)
{
  if (url.equals(getGlobalUpdateAddress())) return;
  if (!changeAllUsers(kUpdateAddress, QVariant(qtText(url.toStringAsIP())), "the update address")) return;
  mUpdateAddressOverride = url;
  notifyChange();
}

Url Configuration_w_Qt::getGlobalToolConfigAddress() const
{
  return urlFrom(*mAllUsersStore, kToolConfigAddress, kDefaultToolConfigAddress);
}

void Configuration_w_Qt::setGlobalToolConfigAddress(const Url& url)
{
  if (url.equals(getGlobalToolConfigAddress())) return;
  if (!changeAllUsers(kToolConfigAddress, QVariant(qtText(url.toStringAsIP())), "the tool configuration address"))
    return;
  notifyChange();
}

DateTime Configuration_w_Qt::getNextUpdateCheck() const
{
  if (!mAllUsersStore->hasValue(kNextUpdateSearch)) return DateTime::Current();
  return DateTime::fromISO8601(mAllUsersStore->valueAsString(kNextUpdateSearch, ""));
}

void Configuration_w_Qt::setNextUpdateCheck(unsigned int secondsFromNow)
{
  // 64 bits: a delay of more than 49.7 days must not wrap.
  DateTime next = DateTime::Current();
  next.addMs(static_cast<long>(static_cast<std::int64_t>(secondsFromNow) * 1000));
  if (!changeAllUsers(kNextUpdateSearch, QVariant(qtText(next.toISO8601_w_MS())), "the next update search")) return;
  notifyChange();
}

}  // namespace application::dm
