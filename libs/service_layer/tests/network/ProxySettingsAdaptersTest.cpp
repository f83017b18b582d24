// The translations between the proxy settings and the connection
// strategy's proxy descriptions, routes and modes, one way and back.
#include "network/ProxySettingsAdapters.h"

#include "transport/ProxyProperty.h"
#include "transport/Route.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using service::ProxySettings;

ProxySettings settingsOf(const std::string& host, std::uint16_t port, bool autodetect, bool rugwise = false)
{
  ProxySettings s;
  s.mAddr = {host, port};
  s.mLogin = {"user", "DOMAIN", "pass"};
  s.mBehaviour.mAgent = "agent/2";
  s.mBehaviour.mRugwise = rugwise;
  s.mBehaviour.mAuthNeedsDomain = true;
  s.mAutodetect = autodetect;
  return s;
}

TEST(ProxySettingsAdapters, SettingsBecomeAPropertyThatAsksForDetectionOrNamesItsProxy)
{
  struct Case {
    const char* name;
    ProxySettings settings;
    sl::PROXY_PROPERTIES behaviour;
    const char* portText;
  };
  const Case cases[] = {
      {"autodetect with a host", settingsOf("proxy", 8080, true), sl::UNKNOWN_PROPERTIES, "8080"},
      {"autodetect without a proxy", settingsOf("", 0, true), sl::UNKNOWN_PROPERTIES, "0"},
      {"host without a port", settingsOf("proxy", 0, false), sl::HAS_PROXY, "0"},
      {"port without a host", settingsOf("", 3128, false), sl::HAS_PROXY, "3128"},
      {"neither", settingsOf("", 0, false), sl::NO_PROXY, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const sl::ProxyProperty p = service::Proxy2ProxyPropertyAdapter(c.settings);
    EXPECT_EQ(p.mBehaviour, c.behaviour);
    EXPECT_EQ(p.mAddress.mData.mProxyAddress, c.settings.mAddr.mHost);
    EXPECT_EQ(p.mAddress.mData.mProxyPort, c.portText);
    EXPECT_EQ(p.mLogin.mData.mLogin, "user");
    EXPECT_EQ(p.mLogin.mData.mDomain, "DOMAIN");
    EXPECT_EQ(p.mLogin.mData.mPassword, "pass");
    EXPECT_EQ(p.mUserAgent, "agent/2");
    EXPECT_TRUE(p.mAuthentificationNeedsDomain);
    EXPECT_EQ(p.mAuthType, sl::AUTH_UNKNOWN);
    EXPECT_FALSE(p.mIgnoreSSLServerCert);
  }
}

TEST(ProxySettingsAdapters, AddressesComeBackThroughTheValueOfTheirPortText)
{
  struct Case {
    const char* host;
    const char* port;
    const char* propertyHost;  // through the property (both texts needed)
    std::uint16_t propertyPort;
    std::uint16_t addressPort;  // through the address alone
  };
  const Case cases[] = {
      {"proxy", "0", "proxy", 0, 0},       {"proxy", "8080", "proxy", 8080, 8080}, {"proxy", "", "", 0, 0},
      {"", "8080", "", 0, 8080},           {"proxy", "12ab", "proxy", 12, 12},     {"proxy", "x", "proxy", 0, 0},
      {"proxy", "70000", "proxy", 4464, 4464},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + ":" + c.port);
    sl::ProxyProperty property;
    property.mAddress.mData = {c.host, c.port};
    const ProxySettings::Addr viaProperty = service::ProxyProperty2ProxyAddrAdapter(property);
    EXPECT_EQ(viaProperty.mHost, c.propertyHost);
    EXPECT_EQ(viaProperty.mPort, c.propertyPort);
    const ProxySettings::Addr viaAddress = service::ProxyProperty2ProxyAddrAdapter(property.mAddress.mData);
    EXPECT_EQ(viaAddress.mHost, c.host);
    EXPECT_EQ(viaAddress.mPort, c.addressPort);
  }
}

TEST(ProxySettingsAdapters, RoutesGiveRugwiseForTheHttpModesExactlyAndAutodetectForAllModesUndetected)
{
  struct Case {
    sl::CONNECTION_MODI mode;
    int behaviour;
    bool rugwise;
    bool autodetect;
  };
  const Case cases[] = {
      {sl::MODI_FOR_HTTP, sl::UNKNOWN_PROPERTIES, true, false},
      {sl::ALL_CONNECTION_MODI, sl::HAS_PROXY, false, false},
      {sl::ALL_CONNECTION_MODI, sl::UNKNOWN_PROPERTIES, false, true},
      {sl::ALL_CONNECTION_MODI, sl::UNKNOWN_PROPERTIES | sl::ADDR_FROM_SCRIPT, false, true},
      {sl::HTTP_GET, sl::UNKNOWN_PROPERTIES, false, false},
      {sl::MODI_FOR_URP, sl::UNKNOWN_PROPERTIES, false, false},
      {sl::UNDEFINED_MODE, sl::NO_PROXY, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.behaviour));
    sl::Route route;
    route.mMode = c.mode;
    route.mProxy.mBehaviour = static_cast<sl::PROXY_PROPERTIES>(c.behaviour);
    route.mProxy.mUserAgent = "route agent";
    route.mProxy.mAuthentificationNeedsDomain = true;
    route.mProxy.mAddress.mData = {"gw", "81"};
    route.mProxy.mLogin.mData = sl::ProxyLogin("u", "d", "p");
    EXPECT_EQ(service::ConnectionMode2RugwiseFlag(c.mode), c.rugwise);
    EXPECT_EQ(service::Route2AutodetectAdapter(route), c.autodetect);
    EXPECT_EQ(service::Autodetect2RouteAdapter(route), c.autodetect);
    const ProxySettings s = service::Route2ProxyAdapter(route);
    EXPECT_EQ(s.mBehaviour.mRugwise, c.rugwise);
    EXPECT_EQ(s.mAutodetect, c.autodetect);
    EXPECT_EQ(s.mBehaviour.mAgent, "route agent");
    EXPECT_TRUE(s.mBehaviour.mAuthNeedsDomain);
    EXPECT_EQ(s.mAddr, (ProxySettings::Addr{"gw", 81}));
    EXPECT_EQ(s.mLogin, (ProxySettings::Login{"u", "d", "p"}));
  }
  EXPECT_EQ(service::RugwiseFlag2ConnectionMode(true), sl::MODI_FOR_HTTP);
  EXPECT_EQ(service::RugwiseFlag2ConnectionMode(false), sl::ALL_CONNECTION_MODI);
}

// Out as a property with the rugwise flag as the mode, back through the
// route: what the server connection writes, it reads back.
TEST(ProxySettingsAdapters, SettingsSurviveTheWayOutAndBack)
{
  const ProxySettings cases[] = {
      settingsOf("proxy", 8080, false), settingsOf("proxy", 8080, false, true), settingsOf("", 0, false),
      settingsOf("proxy", 8080, true),  settingsOf("", 0, true),
  };
  for (const ProxySettings& s : cases) {
    SCOPED_TRACE(::testing::PrintToString(s.mAddr.mHost) + (s.mAutodetect ? " autodetect" : "") +
                 (s.mBehaviour.mRugwise ? " rugwise" : ""));
    sl::Route route;
    route.mProxy = service::Proxy2ProxyPropertyAdapter(s);
    route.mMode = service::RugwiseFlag2ConnectionMode(s.mBehaviour.mRugwise);
    const ProxySettings back = service::Route2ProxyAdapter(route);
    EXPECT_EQ(back, s);
  }
}

}  // namespace
