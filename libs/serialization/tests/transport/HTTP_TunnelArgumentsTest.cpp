// The HTTP tunnel's argument list, read back by the tunnel client's own
// option parser, and the codes of the tunnel client's return values.
#include "transport/HTTP_Tunnel.h"

#include "Configuration.h"
#include "ConfigurationParser.h"
#include "LogTestSupport.h"
#include "TestFolders.h"
#include "log/FullLog.h"
#include "log/LogLevels.h"
#include "transport/CACertStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using Props = sl::HTTP_Tunnel::TunnelProperties;
using Words = std::vector<std::string>;

SmartPtr<Props> properties(const sl::ProxyProperty& proxy = sl::ProxyProperty())
{
  return SmartPtr<Props>(new Props(sl::Url("http://gateway.example:8080"), sl::Url("127.0.0.1:443"), proxy));
}

sl::ProxyProperty proxy(int behaviour, sl::AUTH_TYPE auth, const std::string& user = {},
                        const std::string& password = {}, const std::string& domain = {})
{
  sl::ProxyProperty p;
  p.mAddress.mData = {"10.1.2.3", "3128"};
  p.mLogin.mData = sl::ProxyLogin(user, domain, password);
  p.mBehaviour = static_cast<sl::PROXY_PROPERTIES>(behaviour);
  p.mAuthType = auth;
  p.mUserAgent = "agent/1.0 (test)";
  return p;
}

// The words every start has, for the default proxy description.
Words commonWords()
{
  return {"--listen",    "127.0.0.1:16000",        "--dest",     "127.0.0.1:443", "--backend",
          "NrvPost",     "--dtuncon",              "--dtundestcon", "--portReuse", "0",
          "--gateway",   "http://gateway.example:8080/", "--userAgent", sl::ProxyProperty::cDefaultUserAgent};
}

// What the tunnel client makes of the words.
tx::Configuration parsed(const Words& words)
{
  tx::Configuration configuration;
  tx::ConfigurationParser parser(&configuration);
  EXPECT_EQ(parser.parse(words), 0) << ::testing::PrintToString(words);
  return configuration;
}

class HTTP_TunnelArguments : public ::testing::Test {
protected:
  void TearDown() override
  {
    // Each case writes the bundle anew.
    sl::CACertStore::onShutdown(LAYER_RELEASE_BEGINS);
  }
};

TEST_F(HTTP_TunnelArguments, WithoutBundleLogOrProxyTheListHasFourteenWords)
{
  // No temporary folder: the bundle file cannot be written.
  const std::string tmp = std::getenv("TMPDIR");
  setenv("TMPDIR", (norvale::testing::testFolder() + "/missing").c_str(), 1);
  const Words words = sl::HTTP_Tunnel::getTunnelStartParams(properties());
  setenv("TMPDIR", tmp.c_str(), 1);
  EXPECT_EQ(words, commonWords());
  const tx::Configuration c = parsed(words);
  EXPECT_EQ(c.listenPort, 16000);
  EXPECT_EQ(c.destAddress, "127.0.0.1");
  EXPECT_EQ(c.destPort, 443);
  EXPECT_EQ(c.backend, 1);
  EXPECT_FALSE(c.portReuse);
  EXPECT_TRUE(c.dtuncon && c.dtundestcon);
  EXPECT_EQ(c.gateway, "http://gateway.example:8080");
  EXPECT_TRUE(c.proxySettings.server.empty());
}

TEST_F(HTTP_TunnelArguments, TheBundleFollowsTheUserAgent)
{
  const Words words = sl::HTTP_Tunnel::getTunnelStartParams(properties());
  std::string bundle;
  ASSERT_TRUE(sl::CACertStore::getCAFileName(bundle));
  Words expected = commonWords();
  expected.insert(expected.end(), {"--caFile", bundle});
  EXPECT_EQ(words, expected);
  EXPECT_EQ(parsed(words).caFile, bundle);
}

TEST_F(HTTP_TunnelArguments, ProxyWordsByBehaviourAndAuthentication)
{
  struct Case {
    const char* name;
    sl::ProxyProperty proxy;
    Words tail;  // after the bundle
    tx::ProxySettings::AuthType auth;
    const char* user;
    const char* password;
    const char* domain;
  };
  using sl::AUTH_BASIC;
  const int known = sl::HAS_PROXY;
  const Case cases[] = {
      {"no proxy", proxy(sl::NO_PROXY, AUTH_BASIC, "u", "p"), {}, tx::ProxySettings::Auto, "", "", ""},
      {"not yet known", proxy(known | sl::UNKNOWN_PROPERTIES, AUTH_BASIC, "u", "p"), {}, tx::ProxySettings::Auto, "",
       "", ""},
      {"separators in the password",
       proxy(known, AUTH_BASIC, "user", "p@ss:w%rd"),
       {"--pauth", "Basic", "--proxy", "http://user:p%40ss%3Aw%25rd@10.1.2.3:3128/"},
       tx::ProxySettings::Basic,
       "user",
       "p@ss:w%rd",
       ""},
      {"domain and blank",
       proxy(known | sl::ADDR_FROM_SCRIPT, sl::AUTH_NTLM, "J\xc3\xbcrgen M", "pw", "CORP"),
       {"--pauth", "Ntlm", "--proxy", "http://CORP\\J%C3%BCrgen%20M:pw@10.1.2.3:3128/"},
       tx::ProxySettings::Ntlm,
       "J\xc3\xbcrgen M",
       "pw",
       "CORP"},
      {"sspi", proxy(known, sl::AUTH_NTLM_SSPI, "u", "p"), {"--pauth", "NtlmSSPI", "--proxy", "http://u:p@10.1.2.3:3128/"},
       tx::ProxySettings::NtlmSSPI, "u", "p", ""},
      {"digest", proxy(known, sl::AUTH_DIGEST, "u", "p"), {"--pauth", "Digest", "--proxy", "http://u:p@10.1.2.3:3128/"},
       tx::ProxySettings::Digest, "u", "p", ""},
      {"none without login", proxy(known, sl::AUTH_NONE), {"--pauth", "None", "--proxy", "http://10.1.2.3:3128/"},
       tx::ProxySettings::None, "", "", ""},
      {"unknown scheme", proxy(known, sl::AUTH_UNKNOWN, "u", "p"), {"--pauth", "Auto", "--proxy", "http://u:p@10.1.2.3:3128/"},
       tx::ProxySettings::Auto, "u", "p", ""},
      {"unsupported scheme", proxy(known, sl::AUTH_NOT_SUPPORTED, "u", "p"),
       {"--pauth", "Auto", "--proxy", "http://u:p@10.1.2.3:3128/"}, tx::ProxySettings::Auto, "u", "p", ""},
  };
  std::string bundle;
  ASSERT_TRUE(sl::CACertStore::getCAFileName(bundle));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Words words = sl::HTTP_Tunnel::getTunnelStartParams(properties(c.proxy));
    Words expected = commonWords();
    expected[13] = c.proxy.mUserAgent;
    expected.insert(expected.end(), {"--caFile", bundle});
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(words, expected);
    // The tunnel client reads the login back byte for byte.
    const tx::Configuration read = parsed(words);
    EXPECT_EQ(read.userAgent, "agent/1.0 (test)");
    EXPECT_EQ(read.proxySettings.authType, c.auth);
    EXPECT_EQ(read.proxySettings.server, c.tail.empty() ? "" : "10.1.2.3");
    EXPECT_EQ(read.proxySettings.port, c.tail.empty() ? 0 : 3128);
    EXPECT_EQ(read.proxySettings.username, c.user);
    EXPECT_EQ(read.proxySettings.password, c.password);
    EXPECT_EQ(read.proxySettings.domain, c.domain);
  }
}

TEST_F(HTTP_TunnelArguments, AFileLogGivesTheTunnelALogOfItsOwnBesideIt)
{
  const std::string folder = norvale::testing::testFolder() + "/logs";
  hx::FullLog::gLogDirectory = folder + "/";
  hx::FullLog::gLogFile = "log 2026-12-15 1234.txt";
  std::optional<hx::testsupport::LoggingSession> logging(std::in_place, hx::LogToFile, hx::LogError,
                                                         folder + "/" + hx::FullLog::gLogFile);
  ASSERT_TRUE(logging->ok);
  ASSERT_TRUE(hx::FullLog::IsToFile());
  const Words words = sl::HTTP_Tunnel::getTunnelStartParams(properties(proxy(sl::HAS_PROXY, sl::AUTH_BASIC, "u", "p")));
  logging.reset();
  std::string bundle;
  ASSERT_TRUE(sl::CACertStore::getCAFileName(bundle));
  Words expected = commonWords();
  expected[13] = "agent/1.0 (test)";
  expected.insert(expected.end(), {"--caFile", bundle, "--logLevel", "0", "--logFile",
                                   folder + "/tunnel_log 2026-12-15 1234.txt", "--curlDebug", "--pauth", "Basic",
                                   "--proxy", "http://u:p@10.1.2.3:3128/"});
  EXPECT_EQ(words, expected);
  const tx::Configuration read = parsed(words);
  EXPECT_EQ(read.logLevel, 0);
  EXPECT_TRUE(read.curlDebug);
}

TEST(HTTP_TunnelReturnValues, EachValueHasItsCode)
{
  const std::pair<int, hx::ErrorID> cases[] = {
      {0, hx::NoError},
      {1, hx::hx_WrongParameter},
      {2, hx::sl_AddrInUse},
      {3, hx::sl_HTTP_TunnelConnectError},
      {4, hx::sl_WrongProxyCredentials},
      {8, hx::sl_ServerNotFound},
      {16, hx::sl_DisconnectByUser},
      {5, hx::hx_UnknownLibError},
      {6, hx::hx_UnknownLibError},
      {-1, hx::hx_UnknownLibError},
  };
  for (const auto& [value, code] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(sl::HTTP_Tunnel::getTiremErrorId(value), code);
  }
  EXPECT_TRUE(sl::HTTP_Tunnel::shallTryRestartTunnel(hx::sl_AddrInUse));
  EXPECT_FALSE(sl::HTTP_Tunnel::shallTryRestartTunnel(hx::sl_HTTP_TunnelConnectError));
}

}  // namespace
