#include "ConfigurationParser.h"

#include "Configuration.h"
#include "TunnelTestSupport.h"

#include <gtest/gtest.h>

namespace {

using tunneltest::LogCapture;
using Words = std::vector<std::string>;

// The words the connection strategy passes, before any extra option.
Words base(const Words& more = Words())
{
  Words words = {"--dest", "127.0.0.1:443", "--backend", "NrvPost"};
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

TEST(TunnelConfigurationParser, StrategyOptionsParseWithDefaults)
{
  tx::Configuration c;
  tx::ConfigurationParser parser(&c);
  ASSERT_EQ(parser.parse(base({"--gateway", "https://gw.example:8443/", "--portReuse", "0"})), 0);
  EXPECT_EQ(c.gateway, "https://gw.example:8443");
  EXPECT_FALSE(c.portReuse);
  EXPECT_EQ(c.listenAddress, "127.0.0.1");
  EXPECT_EQ(c.listenPort, 0);
  EXPECT_EQ(c.destAddress, "127.0.0.1");
  EXPECT_EQ(c.destPort, 443);
  EXPECT_EQ(c.backend, 1);
  EXPECT_EQ(c.minPoll, 10);
  EXPECT_EQ(c.maxPoll, 500);
  EXPECT_EQ(c.fastSend, 50);
  EXPECT_EQ(c.httpTimeout, 10000);
  EXPECT_EQ(c.logLevel, 2);
  EXPECT_EQ(c.proxySettings.authType, tx::ProxySettings::Auto);
  EXPECT_EQ(c.proxySettings.server, "");
  EXPECT_FALSE(c.dtuncon);
  EXPECT_FALSE(c.dtundestcon);
  EXPECT_FALSE(c.curlDebug);
  EXPECT_FALSE(c.help);
  EXPECT_FALSE(c.cstdin);
  EXPECT_EQ(c.caFile, "") << "the system's authorities";
}

TEST(TunnelConfigurationParser, EveryOptionIsApplied)
{
  tx::Configuration c;
  tx::ConfigurationParser parser(&c);
  ASSERT_EQ(parser.parse(Words{"--listen=127.0.0.1:4711", "--dest", "gw.example:22", "--backend", "Tcp",
                               "--gateway", "http://gw", "--minPoll", "20", "--maxPoll", "20", "--fastSend", "0",
                               "--proxy", "CORP\\u%40x:p%3Aw@proxy:3128/", "--pauth", "NtlmSSPI",
                               "--httpTimeout", "2500", "--dtuncon", "--dtundestcon", "--curlDebug",
                               "--logLevel", "9", "--logFile", "/tmp/t.log", "--userAgent", "agent/1.0",
                               "--caFile", "/etc/gw-ca.pem"}),
            0);
  EXPECT_EQ(c.listenPort, 4711);
  EXPECT_EQ(c.destAddress, "gw.example");
  EXPECT_EQ(c.destPort, 22);
  EXPECT_EQ(c.backend, 0);
  EXPECT_EQ(c.gateway, "http://gw");
  EXPECT_EQ(c.minPoll, 20);
  EXPECT_EQ(c.maxPoll, 20);
  EXPECT_EQ(c.fastSend, 0);
  EXPECT_EQ(c.proxySettings.server, "proxy");
  EXPECT_EQ(c.proxySettings.port, 3128);
  EXPECT_EQ(c.proxySettings.domain, "CORP");
  EXPECT_EQ(c.proxySettings.username, "u@x");
  EXPECT_EQ(c.proxySettings.password, "p:w");
  EXPECT_EQ(c.proxySettings.authType, tx::ProxySettings::NtlmSSPI);
  EXPECT_EQ(c.httpTimeout, 2500);
  EXPECT_TRUE(c.dtuncon);
  EXPECT_TRUE(c.dtundestcon);
  EXPECT_TRUE(c.curlDebug);
  EXPECT_EQ(c.logLevel, 9);
  EXPECT_EQ(c.logFile, "/tmp/t.log");
  EXPECT_EQ(c.userAgent, "agent/1.0");
  EXPECT_EQ(c.caFile, "/etc/gw-ca.pem");
  EXPECT_TRUE(c.portReuse);
}

TEST(TunnelConfigurationParser, RejectedOptionsAreLoggedWithTheirReason)
{
  struct Case {
    Words words;
    const char* reason;
    // The option a refused value names, in the form the user wrote it.
    const char* option;
  } cases[] = {
      {base({"--minPoll", "600"}), "Maximum pollinterval must be >= minimal polling interval", "--maxPoll"},
      {base({"--minPoll", "0"}), "Invalid polling interval", "--minPoll"},
      {base({"--maxPoll", "0"}), "Invalid polling interval", "--maxPoll"},
      {base({"--fastSend=-1"}), "Invalid fast send interval", "--fastSend"},
      {base({"--httpTimeout", "0"}), "Invalid http timeout", "--httpTimeout"},
      {{"--dest", "h:1", "--backend", "tcp"}, "Invalid backend", "--backend"},
      {base({"--gateway", "ftp://gw"}), "Invalid gateway", "--gateway"},
      {base({"--gateway", "htt"}), "Invalid gateway", "--gateway"},
      {base({"--pauth", "basic"}), "Invalid proxy auth type basic", "--pauth"},
      {base({"--proxy", "a@b@c"}), "Invalid proxy", "--proxy"},
      {base({"--listen", "127.0.0.1"}), "Bad listen", "--listen"},
      {base({"--listen", "::1:80"}), "Bad listen", "--listen"},
      {{"--dest", "host", "--backend", "Tcp"}, "Bad destination", "--dest"},
      {{"--dest", "host:22x", "--backend", "Tcp"}, "Bad destination", "--dest"},
      {base({"--minPoll", "abc"}), "minPoll", nullptr},
      {base({"--unknown", "1"}), "unknown", nullptr},
      {base({"--minPoll", "5", "--minPoll", "6"}), "minPoll", nullptr},
      {{"--backend", "Tcp"}, "dest", nullptr},
      {{"--dest", "h:1"}, "backend", nullptr},
      {base({"--help", "--nosuchoption"}), "nosuchoption", nullptr},
  };
  for (const Case& c : cases) {
    LogCapture log;
    tx::Configuration config;
    tx::ConfigurationParser parser(&config);
    EXPECT_EQ(parser.parse(c.words), 1) << c.reason;
    // One error line; the proxy parser adds its own warning before it.
    const std::vector<std::string> errors = log.matching("[ Error]");
    ASSERT_EQ(errors.size(), 1u) << c.reason;
    EXPECT_EQ(errors[0].rfind("[ Error][ConfigurationParser.cpp:", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
    if (c.option != nullptr)
      EXPECT_NE(errors[0].find("('" + std::string(c.reason) + "') for option '" + c.option + "' is invalid"),
                std::string::npos)
          << errors[0];
    EXPECT_LE(log.lines().size(), 2u) << c.reason;
  }
}

TEST(TunnelConfigurationParser, ValuesLookingLikeMessagePlaceholdersAreLoggedSafely)
{
  struct Case {
    Words words;
    const char* logged;
  } cases[] = {
      {base({"--minPoll", "%value%"}), "?value?"},
      {base({"--maxPoll", "%canonical_option%%value%"}), "?canonical_option??value?"},
      {base({"--%option%", "1"}), "?option?"},
      {base({"--proxy", "%value%@x@y"}), "Invalid proxy"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    tx::Configuration config;
    EXPECT_EQ(tx::ConfigurationParser(&config).parse(c.words), 1);
    const std::vector<std::string> errors = log.matching("[ Error]");
    ASSERT_EQ(errors.size(), 1u) << c.logged;
    EXPECT_NE(errors[0].find(c.logged), std::string::npos) << errors[0];
  }
}

TEST(TunnelConfigurationParser, HelpAndCstdinStopBeforeRequiredOptions)
{
  tx::Configuration help;
  ASSERT_EQ(tx::ConfigurationParser(&help).parse(Words{"--help"}), 0);
  EXPECT_TRUE(help.help);
  EXPECT_FALSE(help.cstdin);
  EXPECT_EQ(help.logLevel, 0);  // nothing confirmed: the initial value stays

  tx::Configuration cstdin;
  ASSERT_EQ(tx::ConfigurationParser(&cstdin).parse(Words{"--cstdin"}), 0);
  EXPECT_TRUE(cstdin.cstdin);
  EXPECT_FALSE(cstdin.help);
}

TEST(TunnelConfigurationParser, CommandLineFormSkipsTheProgramName)
{
  tx::Configuration c;
  const char* argv[] = {"tunnelclient", "--dest", "h:9", "--backend=Tcp", "--listen", ":5000"};
  ASSERT_EQ(tx::ConfigurationParser(&c).parse(6, argv), 0);
  EXPECT_EQ(c.destAddress, "h");
  EXPECT_EQ(c.destPort, 9);
  EXPECT_EQ(c.listenAddress, "");
  EXPECT_EQ(c.listenPort, 5000);
}

TEST(TunnelConfigurationParser, HostNameListenParsesHere)
{
  tx::Configuration c;
  ASSERT_EQ(tx::ConfigurationParser(&c).parse(base({"--listen", "localhost:7000"})), 0);
  EXPECT_EQ(c.listenAddress, "localhost");
  EXPECT_EQ(c.listenPort, 7000);
}

TEST(TunnelConfigurationParser, HelpTextListsTheOptions)
{
  tx::Configuration c;
  tx::ConfigurationParser parser(&c);
  testing::internal::CaptureStdout();
  parser.printHelp();
  const std::string help = testing::internal::GetCapturedStdout();
  for (const char* part : {"tunnelclient Options", "--help", "Print help screen", "--dest arg",
                           "Destination as host:port", "Backend (Tcp|NrvPost)", "http://localhost:80",
                           "--portReuse arg (=1)",
                           "--gateway arg (=http://localhost:80)", "[[domain\\]username[:password]@]server[:p",
                           "--userAgent arg"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(help.back(), '\n');
}

TEST(TunnelConfigurationParser, HostPort)
{
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  } cases[] = {
      {"127.0.0.1:0", true, "127.0.0.1", 0},
      {":443", true, "", 443},
      {"h:-1", true, "h", -1},
      {"h:+2", true, "h", 2},
      {"::1:80", false, "unchanged", 7},
      {"host", false, "unchanged", 7},
      {"host:", false, "unchanged", 7},
      {"host:12a", false, "host", 7},
      {"host: 12", false, "host", 7},
      {"host:0x10", false, "host", 7},
      {"host:99999999999", false, "host", 7},
  };
  for (const Case& c : cases) {
    std::string host = "unchanged";
    int port = 7;
    EXPECT_EQ(tx::parseHostPort(c.text, &host, &port), c.ok) << c.text;
    EXPECT_EQ(host, c.host) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

}  // namespace
