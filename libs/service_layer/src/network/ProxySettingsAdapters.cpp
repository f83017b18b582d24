#include "network/ProxySettingsAdapters.h"

#include "transport/ProxyAddress.h"
#include "transport/ProxyLogin.h"
#include "transport/ProxyProperty.h"
#include "transport/Route.h"

#include <cstdlib>
#include <string>

namespace service {

namespace {

// atoi's reading, kept to 16 bits.
std::uint16_t portOf(const std::string& text)
{
  return static_cast<std::uint16_t>(std::atoi(text.c_str()));
}

}  // namespace

ProxySettings::Addr ProxyProperty2ProxyAddrAdapter(const sl::ProxyProperty& property)
{
  const sl::ProxyAddress& address = property.mAddress.mData;
  if (address.mProxyAddress.empty() || address.mProxyPort.empty()) return ProxySettings::Addr();
  return ProxyProperty2ProxyAddrAdapter(address);
}

ProxySettings::Addr ProxyProperty2ProxyAddrAdapter(const sl::ProxyAddress& address)
{
  ProxySettings::Addr addr;
  addr.mHost = address.mProxyAddress;
  addr.mPort = portOf(address.mProxyPort);
  return addr;
}

ProxySettings::Login ProxyProperty2ProxyLoginAdapter(const sl::ProxyLogin& login)
{
  ProxySettings::Login out;
  out.mLogin = login.mLogin;
  out.mDomain = login.mDomain;
  out.mPassword = login.mPassword;
  return out;
}

ProxySettings::Login ProxyProperty2ProxyLoginAdapter(const sl::ProxyProperty& property)
{
  return ProxyProperty2ProxyLoginAdapter(property.mLogin.mData);
}

ProxySettings::Behaviour Route2ProxyBehaviourAdapter(const sl::Route& route)
{
  ProxySettings::Behaviour behaviour;
  behaviour.mAgent = route.mProxy.mUserAgent;
  behaviour.mRugwise = ConnectionMode2RugwiseFlag(route.mMode);
  behaviour.mAuthNeedsDomain = route.mProxy.mAuthentificationNeedsDomain;
  return behaviour;
}

bool Route2AutodetectAdapter(const sl::Route& route)
{
  return (route.mMode & sl::ALL_CONNECTION_MODI) == sl::ALL_CONNECTION_MODI &&
         (route.mProxy.mBehaviour & sl::UNKNOWN_PROPERTIES) != 0;
}

bool Autodetect2RouteAdapter(const sl::Route& route) { return Route2AutodetectAdapter(route); }

ProxySettings Route2ProxyAdapter(const sl::Route& route)
{
  ProxySettings settings;
  settings.mAddr = ProxyProperty2ProxyAddrAdapter(route.mProxy);
  settings.mLogin = ProxyProperty2ProxyLoginAdapter(route.mProxy);
  settings.mBehaviour = Route2ProxyBehaviourAdapter(route);
  settings.mAutodetect = Route2AutodetectAdapter(route);
  return settings;
}

sl::ProxyProperty Proxy2ProxyPropertyAdapter(const ProxySettings& settings)
{
  sl::ProxyAddress address;
  address.mProxyAddress = settings.mAddr.mHost;
  address.mProxyPort = std::to_string(settings.mAddr.mPort);
  const sl::ProxyLogin login(settings.mLogin.mLogin, settings.mLogin.mDomain, settings.mLogin.mPassword);
  sl::ProxyProperty property(address, login);
  property.mUserAgent = settings.mBehaviour.mAgent;
  property.mAuthentificationNeedsDomain = settings.mBehaviour.mAuthNeedsDomain;
  if (settings.mAutodetect)
    property.mBehaviour = sl::UNKNOWN_PROPERTIES;
  else if (!settings.mAddr.mHost.empty() || settings.mAddr.mPort != 0)
    property.mBehaviour = sl::HAS_PROXY;
  else
    property.mBehaviour = sl::NO_PROXY;
  return property;
}

bool ConnectionMode2RugwiseFlag(sl::CONNECTION_MODI mode) { return mode == sl::MODI_FOR_HTTP; }

sl::CONNECTION_MODI RugwiseFlag2ConnectionMode(bool rugwise)
{
  return rugwise ? sl::MODI_FOR_HTTP : sl::ALL_CONNECTION_MODI;
}

}  // namespace service
