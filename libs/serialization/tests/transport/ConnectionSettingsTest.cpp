#include "transport/ConnectionSettings.h"

#include "command_line/commandLineInterface.h"
#include "log/FullLog.h"
#include "presentation/JsonMessage.h"
#include "transport/ConnectionModi.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using sl::CONNECTION_SETTINGS;

template <class E>
std::string printed(E value)
{
  std::ostringstream os;
  os << value;
  return os.str();
}

TEST(ConnectionNames, PrintByNameOrAsUnknown)
{
  const struct {
    std::string actual;
    const char* expected;
  } cases[] = {
      {printed(sl::CONNECTION_MODI(12)), "MODI_FOR_HTTP"},
      {printed(sl::CONNECTION_MODI(18)), "MODI_FOR_HTTPS"},
      {printed(sl::CONNECTION_MODI(27)), "MODI_FOR_URP"},
      {printed(sl::CONNECTION_MODI(16)), "PROXY_SSL"},
      {printed(sl::CONNECTION_MODI(0)), "UNDEFINED_MODE"},
      {printed(sl::CONNECTION_MODI(5)), "unknown CONNECTION_MODI id (5)"},
      {printed(CONNECTION_SETTINGS::CHANNEL_ACCESS_TYPE(5)), "unknown CONNECTION_SETTINGS_CHANNEL_ACCESS_TYPE id (5)"},
      {printed(CONNECTION_SETTINGS::CHANNEL_ACCESS_TYPE(7)), "NUMBER_CHANNEL_ACCESS_TYPES"},
      {printed(CONNECTION_SETTINGS::INTERNET_CONNECTION), "INTERNET_CONNECTION"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(ConnectionNames, ParseWholeNamesOnly)
{
  std::istringstream in("MODI_FOR_HTTPS DIRECT");
  sl::CONNECTION_MODI mode = sl::UNDEFINED_MODE;
  in >> mode;
  EXPECT_EQ(mode, 18);
  EXPECT_FALSE(in.fail());
  in >> mode;
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(mode, 18);

  std::istringstream access("LOCAL_IPC_CONNECTION");
  CONNECTION_SETTINGS::CHANNEL_ACCESS_TYPE type = CONNECTION_SETTINGS::ACCESS_UNKNOWN;
  access >> type;
  EXPECT_EQ(type, CONNECTION_SETTINGS::LOCAL_IPC_CONNECTION);
}

CONNECTION_SETTINGS sampleSettings()
{
  CONNECTION_SETTINGS s;
  s.mChannelAccessType = CONNECTION_SETTINGS::LOCAL_NETWORK_CONNECTION;
  s.mLoginName = "anna";
  s.mPasswd = "pa55word";
  s.mSessionIdType = -3;
  s.mPredefSessionId = "4711";
  s.mLocalVersion = "7.1";
  s.mSystemInfo = "Debian";
  s.mRole = 2;
  s.mApplicationId = 9;
  s.mSessionId = "S-1";
  s.mServerId = 5000000000;
  s.mNetworkSettings.mUrl = sl::Url("https://gateway.example/");
  s.mNetworkSettings.mMode = sl::DIRECT_SSL;
  s.mNetworkSettings.mProxy = sl::ProxyProperty(sl::ProxyAddress{"p", "1"}, sl::ProxyLogin());
  return s;
}

TEST(ConnectionSettings, EqualityIgnoresTheRoutesErrorAndAuxiliaryUrl)
{
  const struct {
    const char* change;
    void (*apply)(CONNECTION_SETTINGS&);
    bool equal;
  } cases[] = {
      {"last error", [](CONNECTION_SETTINGS& s) { s.mNetworkSettings.mLastError = hx::sl_TimeOut; }, true},
      {"aux url", [](CONNECTION_SETTINGS& s) { s.mNetworkSettings.mAuxUrl = sl::Url("http://aux/"); }, true},
      {"mode", [](CONNECTION_SETTINGS& s) { s.mNetworkSettings.mMode = sl::PROXY_SSL; }, false},
      {"url", [](CONNECTION_SETTINGS& s) { s.mNetworkSettings.mUrl = sl::Url("https://other.example/"); }, false},
      {"proxy", [](CONNECTION_SETTINGS& s) { s.mNetworkSettings.mProxy.mUserAgent = "x"; }, false},
      {"password", [](CONNECTION_SETTINGS& s) { s.mPasswd = "pa55word2"; }, false},
      {"server id", [](CONNECTION_SETTINGS& s) { s.mServerId = 1; }, false},
      {"flag", [](CONNECTION_SETTINGS& s) { s.mAuthenticated = true; }, false},
      {"byte string length", [](CONNECTION_SETTINGS& s) { s.mSessionKey = std::string(1, '\0'); }, false},
      {"channel access", [](CONNECTION_SETTINGS& s) { s.mChannelAccessType = CONNECTION_SETTINGS::ACCESS_UNKNOWN; },
       false},
  };
  for (const auto& c : cases) {
    CONNECTION_SETTINGS changed = sampleSettings();
    c.apply(changed);
    EXPECT_EQ(changed == sampleSettings(), c.equal) << c.change;
  }
}

TEST(ConnectionSettings, RoundTripsThroughAMessageWithoutTheRoute)
{
  const CONNECTION_SETTINGS original = sampleSettings();
  sl::JsonMessage written;
  original.serialize(written);
  EXPECT_EQ(written.asCompactString(), R"([1,"anna","pa55word",-3,"4711","7.1","Debian",2,9,"S-1",5000000000])");
  sl::JsonMessage read;
  read.reset(written.asCompactString());
  CONNECTION_SETTINGS back;
  back.deserialize(read);
  // The route is not part of the message.
  back.mNetworkSettings = original.mNetworkSettings;
  EXPECT_TRUE(back == original);
}

TEST(ConnectionSettings, DumpShowsEveryLabelButNeverThePassword)
{
  CONNECTION_SETTINGS settings = sampleSettings();
  settings.mNetworkSettings = sl::Route();
  std::ostringstream os;
  os << settings;
  std::ostringstream route;
  route << settings.mNetworkSettings;
  EXPECT_EQ(os.str(), "  channel access type : LOCAL_NETWORK_CONNECTION\n"
                      "  session id type     : -3\n"
                      "  predef session id   : 4711\n"
                      "  local version       : 7.1\n"
                      "  system info         : Debian\n"
                      "  role                : 2\n"
                      "  application id      : 9\n"
                      "  session id          : S-1\n"
                      "  server id           : 5000000000\n"
                      "  login               : anna\n"
                      "  passwd              : (removed)\n"
                      " __________________________________________________\n"
                      "  network settings    : \n" +
                          route.str() + "\n");
  EXPECT_EQ(os.str().find("pa55word"), std::string::npos);
}

std::string routeText(const sl::Route& route, float level)
{
  hx::FullLog::incTab(level);
  std::ostringstream os;
  os << route;
  hx::FullLog::incTab(-level);
  return os.str();
}

TEST(RouteText, AtIndentationLevelsZeroAndTwo)
{
  sl::Route route;
  route.mUrl = sl::Url("https://gateway.example/");
  route.mMode = sl::PROXY_SSL;
  route.mProxy.mInfo = "probe 1";
  route.mLastError = hx::sl_TimeOut;
  route.mAuxUrl = sl::Url("http://never-printed.example/");
  const std::string url = route.mUrl.toString();
  const std::string agent = sl::ProxyProperty::cDefaultUserAgent;
  const auto expected = [&](const std::string& tab, const std::string& inner) {
    return "Route : \n      URL : " + tab + url + "\n     Mode : " + tab + "PROXY_SSL\n    Proxy : " + inner +
           " Address     : :\n" + inner + " Behaviour   : UNKNOWN_PROPERTIES\n" + inner + " Auth        : AUTH_UNKNOWN\n" +
           inner + " AuthNeedDom : 0\n" + inner + " IgnoreCert  : 0\n" + inner + " User Agent  : " + agent + "\n" +
           inner + " Info        : probe 1\nLastError : " + tab + "sl_TimeOut";
  };
  EXPECT_EQ(routeText(route, 0), expected("", std::string(4, ' ')));
  EXPECT_EQ(routeText(route, 2), expected(std::string(8, ' '), std::string(12, ' ')));
}

TEST(ProxyText, FlagsAsDigitsAndUnknownBehaviour)
{
  sl::ProxyProperty proxy(sl::ProxyAddress{"h", "8080"}, sl::ProxyLogin("u", "", "hidden"));
  proxy.mBehaviour = sl::PROXY_PROPERTIES(68);
  proxy.mAuthType = sl::AUTH_NTLM;
  proxy.mIgnoreSSLServerCert = true;
  proxy.mUserAgent = "ua";
  std::ostringstream os;
  os << proxy;
  EXPECT_EQ(os.str(), " Address     : h:8080\n Behaviour   : unknown PROXY_PROPERTIES id (68)\n Auth        : AUTH_NTLM\n"
                      " AuthNeedDom : 0\n IgnoreCert  : 1\n User Agent  : ua\n Info        : ");
}

// The option is registered by the first call only; occurrences are found by
// index from 0.
TEST(ConnectionSettings, CommandLineOccurrencesByIndex)
{
  const char* argv[] = {"client",
                        "--ConnectionSettings", "a", "DIRECT_SSL", "b", "c", "d", "e", "f", "AUTH_BASIC", "0", "z",
                        "--ConnectionSettings", "a2", "PROXY_SSL", "b", "c", "d", "e", "f", "AUTH_NONE", "1", "y"};
  hx::commandLineInterface* parser =
      hx::commandLineInterface::globalInstance(nullptr, static_cast<int>(std::size(argv)), argv);
  ASSERT_NE(parser, nullptr);
  const int before = CONNECTION_SETTINGS::clRegisteredInstances;
  CONNECTION_SETTINGS first;
  EXPECT_TRUE(first.InitializeFromCommandLine(0));
  EXPECT_EQ(first.mChannelAccessType, CONNECTION_SETTINGS::INTERNET_CONNECTION);
  EXPECT_TRUE(parser->hasArgument("ConnectionSettings"));
  CONNECTION_SETTINGS second;
  EXPECT_TRUE(second.InitializeFromCommandLine(1));
  CONNECTION_SETTINGS third;
  EXPECT_FALSE(third.InitializeFromCommandLine(2));
  EXPECT_EQ(third.mChannelAccessType, CONNECTION_SETTINGS::ACCESS_UNKNOWN);
  EXPECT_EQ(CONNECTION_SETTINGS::clRegisteredInstances, before + 3);
}

}  // namespace
