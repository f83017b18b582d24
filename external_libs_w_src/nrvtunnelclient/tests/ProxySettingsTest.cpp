#include "ProxySettings.h"

#include "TunnelTestSupport.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

using tunneltest::LogCapture;

TEST(TunnelProxySettings, ParsesOptionTexts)
{
  struct Case {
    const char* text;
    bool ok;
    const char* server;
    int port;
    const char* domain;
    const char* username;
    const char* password;
    const char* logged;  // the warning, if any
  } cases[] = {
      {"proxy", true, "proxy", 0, "", "", "", nullptr},
      {"proxy:", true, "proxy", 0, "", "", "", nullptr},
      {"proxy:3128", true, "proxy", 3128, "", "", "", nullptr},
      {"http://user:pw@proxy:3128", true, "proxy", 3128, "", "user", "pw", nullptr},
      {"https://CORP\\user:pw@proxy:8080/", true, "proxy", 8080, "CORP", "user", "pw", nullptr},
      {"user@proxy:1", true, "proxy", 1, "", "user", "", "No password in loginstring"},
      {"proxy:3128/some/path", true, "proxy", 3128, "", "", "", nullptr},
      {"proxy:-5", true, "proxy", -5, "", "", "", nullptr},
      {"proxy:+7", true, "proxy", 7, "", "", "", nullptr},
      {"a@b@proxy", false, "", 0, "", "", "", "Invalid loginServerString"},
      {"proxy:1:2", false, "", 0, "", "", "", "Invalid server:port"},
      {"proxy:abc", false, "proxy", 0, "", "", "", "invalid proxy port"},
      {"proxy::", false, "proxy", 0, "", "", "", "invalid proxy port"},
      {"proxy:/x", false, "proxy", 0, "", "", "", "invalid proxy port"},
      {"user:p:w@proxy", false, "", 0, "", "", "", "Invalid loginstring"},
      {"user:p@w@proxy", false, "", 0, "", "", "", "Invalid loginServerString"},
      {":pw@proxy", false, "", 0, "", "", "pw", "Invalid login string"},
      {"a\\b\\c:pw@proxy", false, "", 0, "", "", "pw", "Invalid login string"},
      {"", false, "", 0, "", "", "", "Invalid loginServerString"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    tx::ProxySettings p;
    EXPECT_EQ(p.setLoginAndServerString(c.text), c.ok) << c.text;
    EXPECT_EQ(p.server, c.server) << c.text;
    EXPECT_EQ(p.port, c.port) << c.text;
    EXPECT_EQ(p.domain, c.domain) << c.text;
    EXPECT_EQ(p.username, c.username) << c.text;
    EXPECT_EQ(p.password, c.password) << c.text;
    if (c.logged) {
      ASSERT_EQ(log.lines().size(), 1u) << c.text;
      EXPECT_NE(log.lines()[0].find("[  Warn]"), std::string::npos) << c.text;
      EXPECT_NE(log.lines()[0].find(std::string("] ") + c.logged), std::string::npos) << c.text;
    } else {
      EXPECT_TRUE(log.lines().empty()) << c.text;
    }
  }
}

TEST(TunnelProxySettings, EscapedLoginIsDecoded)
{
  // As the connection strategy writes it: user and password escaped, the
  // domain as it is, a "/" after the port.
  tx::ProxySettings p;
  ASSERT_TRUE(p.setLoginAndServerString("http://CORP\\J%C3%BCrgen%20M:p%40ss%3Aw%25rd@proxy.example:3128/"));
  EXPECT_EQ(p.domain, "CORP");
  EXPECT_EQ(p.username, "J\xC3\xBCrgen M");
  EXPECT_EQ(p.password, "p@ss:w%rd");
  EXPECT_EQ(p.server, "proxy.example");
  EXPECT_EQ(p.port, 3128);
  EXPECT_EQ(p.loginString(), "CORP\\J\xC3\xBCrgen M:p@ss:w%rd");
}

TEST(TunnelProxySettings, LoginStrings)
{
  tx::ProxySettings p;
  EXPECT_EQ(p.loginAndDomainString(), "");
  EXPECT_EQ(p.loginString(), ":");
  p.username = "u";
  EXPECT_EQ(p.loginString(), "u:");
  p.domain = "D";
  p.password = "pw";
  EXPECT_EQ(p.loginAndDomainString(), "D\\u");
  EXPECT_EQ(p.loginString(), "D\\u:pw");

  // A later login without domain keeps the domain, without password the password.
  ASSERT_TRUE(p.setLoginString("other"));
  EXPECT_EQ(p.loginString(), "D\\other:pw");
}

TEST(TunnelProxySettings, LogTextMasksThePassword)
{
  tx::ProxySettings p;
  p.username = "user";
  p.password = "secret";
  EXPECT_EQ(p.toLogString(), "[no proxy set]");
  p.server = "proxy";
  EXPECT_EQ(p.toLogString(), "user:******@proxy");
  p.port = 3128;
  p.domain = "CORP";
  p.password = "12345";
  EXPECT_EQ(p.toLogString(), "CORP\\user:*****@proxy:3128");

  tx::ProxySettings onlyPassword;
  onlyPassword.server = "h";
  onlyPassword.password = "pw";
  EXPECT_EQ(onlyPassword.toLogString(), ":**@h");

  tx::ProxySettings none;
  none.server = "h";
  none.port = 8080;
  EXPECT_EQ(none.toLogString(), "h:8080");
}

TEST(TunnelProxySettings, CurlAuthMask)
{
  struct Case {
    tx::ProxySettings::AuthType type;
    unsigned long mask;
  } cases[] = {
      {tx::ProxySettings::Auto, CURLAUTH_ANY},       {tx::ProxySettings::Basic, CURLAUTH_BASIC},
      {tx::ProxySettings::Ntlm, CURLAUTH_NTLM},      {tx::ProxySettings::NtlmSSPI, CURLAUTH_NTLM},
      {tx::ProxySettings::Digest, CURLAUTH_DIGEST},  {tx::ProxySettings::None, CURLAUTH_NONE},
  };
  for (const Case& c : cases) {
    tx::ProxySettings p;
    p.authType = c.type;
    EXPECT_EQ(p.curlAuthType(), static_cast<long>(c.mask)) << c.type;
  }

  LogCapture log;
  tx::ProxySettings odd;
  odd.authType = static_cast<tx::ProxySettings::AuthType>(9);
  EXPECT_EQ(odd.curlAuthType(), static_cast<long>(CURLAUTH_ANY));
  EXPECT_TRUE(log.contains("[ Error]"));
  EXPECT_TRUE(log.contains("Unknown auth type, should not come here"));
}

}  // namespace
