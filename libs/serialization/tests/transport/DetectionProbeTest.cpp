// The detection's probes against real peers: the local service's relay and
// its "detect.cgi" page, the scripted proxy and Debian's tinyproxy. The HTTP
// probes go to the fixed ports 443 and 80, so those cases run only in the
// network namespace of their own test entry and skip elsewhere.
#include "transport/detection/DetectInternetSettings.h"

#include "transport/CACertStore.h"
#include "transport/CurlInterface.h"
#include "transport/CurlWrapper.h"
#include "transport/Route.h"
#include "transport/SocketInterface.h"
#include "transport/SocketWrapper.h"
#include "transport/detection/OsSpecificDetectInternetSettingsInterface.h"
#include "transport/detection/unix/OsSpecificDetectInternetSettings.h"

#include "DetectionRoutes.h"
#include "LogCapture.h"
#include "SshdFixture.h"
#include "TestFolders.h"
#include "support/ChildProcess.h"
#include "support/ServiceProcess.h"
#include "support/TestPki.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using sl::DetectInternetSettings;
using sl::ProxyProperty;
using sl::Route;
using namespace std::chrono_literals;

constexpr char cToken[] = "T0K3N";
constexpr char cUserAgent[] = "norvale-probe/1.0";

// The production wrappers under the detection, pushed for one test.
class ProductionWrappers {
public:
  ProductionWrappers()
  {
    sl::CurlInterface::pushCreateCurlWrapperMethod(sl::CurlInterface::CURL_DETECTION, sl::createCurlWrapper);
    sl::SocketInterface::pushCreateSocketWrapperMethod(sl::createSocketWrapper);
    sl::OsSpecificDetectInternetSettingsInterface::pushCreateOsSpecificWrapperMethod(
        sl::createOsSpecificDetectionWrapper);
  }
  ~ProductionWrappers()
  {
    sl::OsSpecificDetectInternetSettingsInterface::popCreateOsSpecificWrapperMethod();
    sl::SocketInterface::popCreateSocketWrapperMethod();
    sl::CurlInterface::popCreateCurlWrapperMethod(sl::CurlInterface::CURL_DETECTION);
  }
};

// The call log entries of one listener, in order.
std::vector<std::string> loggedTexts(nsvc::test::ServiceProcess& service, const std::string& name,
                                     const std::string& direction = "in")
{
  std::vector<std::string> texts;
  const auto answer = boost::json::parse(service.command(R"({"cmd":"log"})"));
  for (const auto& entry : answer.at("entries").as_array()) {
    if (entry.at("name").as_string() == name && entry.at("direction").as_string() == direction)
      texts.emplace_back(entry.at("text").as_string().c_str());
  }
  return texts;
}

Route probeRoute(const std::string& url, int modes, int behaviour)
{
  Route route = sl::testing::routeTo(url, modes, behaviour);
  route.mProxy.mUserAgent = cUserAgent;
  return route;
}

class RelayProbe : public testing::Test {
protected:
  void SetUp() override
  {
    DetectInternetSettings::Timings quick;
    quick.relayReceiveMs = 200;
    quick.relayAnswerMs = 1500;
    DetectInternetSettings::setTimings(quick);
    ASSERT_TRUE(DetectInternetSettings::setRelayAnswerToken(cToken));
    service_ = std::make_unique<nsvc::test::ServiceProcess>(
        NORVALE_SERVICE_EXE, std::vector<std::string>{"--relay-port", "0", "--relay-token", cToken,
                                                      "--relay-bound-ms", "20000"});
    ASSERT_NE(service_->port("relay"), 0);
    detection_ = hx::smart_ptr::SmartPtr<DetectInternetSettings>(new DetectInternetSettings());
  }
  void TearDown() override
  {
    DetectInternetSettings::setTimings(DetectInternetSettings::Timings());
    DetectInternetSettings::setRelayAnswerToken(DetectInternetSettings::cDefaultRelayAnswerToken);
  }

  std::string relayUrl() const { return "urp://127.0.0.1:" + std::to_string(service_->port("relay")); }
  void setMode(const std::string& kind)
  {
    ASSERT_EQ(service_->command(R"({"cmd":"relay.mode","kind":")" + kind + R"("})"), R"({"ok":true})");
  }

  ProductionWrappers wrappers_;
  std::unique_ptr<nsvc::test::ServiceProcess> service_;
  hx::smart_ptr::SmartPtr<DetectInternetSettings> detection_;
};

TEST_F(RelayProbe, TheRelaysAnswersAcceptedAndRefused)
{
  struct Case {
    const char* mode;
    bool accepted;
  };
  for (const Case& c : {Case{"answer", true}, Case{"split", true}, Case{"noToken", false}, Case{"close", false},
                        Case{"silent", false}, Case{"stream", false}}) {
    SCOPED_TRACE(c.mode);
    setMode(c.mode);
    ASSERT_EQ(service_->command(R"({"cmd":"log.clear"})"), R"({"ok":true})");
    std::string address = "~";
    EXPECT_EQ(detection_->checkForDirectConnection(probeRoute(relayUrl(), sl::DIRECT_CONNECTION, sl::NO_PROXY), address),
              c.accepted);
    EXPECT_EQ(address, "127.0.0.1");
    if (std::string(c.mode) != "close") {
      // The relay closes without answering on any other byte.
      ASSERT_TRUE(service_->command(R"({"cmd":"log.wait","match":"DETECT","direction":"in"})").find(R"("ok":true)") !=
                  std::string::npos);
      EXPECT_EQ(loggedTexts(*service_, "relay"), std::vector<std::string>{"DETECT RELAY\r\n\r\n"});
    }
  }
}

TEST_F(RelayProbe, AnImmediateCloseFailsAtTheFirstReceive)
{
  setMode("close");
  norvale::testing::LogCapture log;
  std::string address;
  EXPECT_FALSE(detection_->checkForDirectConnection(probeRoute(relayUrl(), sl::DIRECT_CONNECTION, sl::NO_PROXY), address));
  EXPECT_EQ(log.linesWith("recv returned 0 or last_error is not EWOULDBLOCK").size(), 1u);
  EXPECT_TRUE(log.linesWith("select was 0").empty()) << "no wait after the close";
}

TEST_F(RelayProbe, SilenceAndAnEndlessStreamEndWithinTheBound)
{
  for (const char* mode : {"silent", "stream"}) {
    SCOPED_TRACE(mode);
    setMode(mode);
    norvale::testing::LogCapture log;
    const auto started = std::chrono::steady_clock::now();
    std::string address;
    EXPECT_FALSE(
        detection_->checkForDirectConnection(probeRoute(relayUrl(), sl::DIRECT_CONNECTION, sl::NO_PROXY), address));
    // The relay itself would go on for 20 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    std::size_t longest = 0;
    for (const auto& line : log.linesWith("response does not contain")) longest = std::max(longest, line.text.size());
    // The line head aside, what is collected stays within the cap.
    EXPECT_LT(longest, DetectInternetSettings::cMaxRelayAnswerBytes + 1000);
    if (std::string(mode) == "silent") {
      EXPECT_EQ(log.linesWith("select was 0 or readfd is not set.").size(), 5u);
    } else {
      EXPECT_EQ(log.linesWith("no answer within").size() + log.linesWith("Bytes -> no direct connection found").size(),
                1u);
    }
  }
}

TEST_F(RelayProbe, AWholeDetectFindsTheRelay)
{
  const Route result = detection_->detect(probeRoute(relayUrl(), sl::ALL_CONNECTION_MODI, sl::UNKNOWN_PROPERTIES));
  EXPECT_EQ(result.mLastError, hx::NoError);
  EXPECT_EQ(result.mMode, sl::DIRECT_CONNECTION);
  EXPECT_EQ(result.mUrl.toString(), relayUrl() + "/");
  EXPECT_EQ(result.mProxy.mBehaviour, sl::NO_PROXY);
}

// Clears the proxy variables for the test and restores them afterwards.
class ProxyVariables {
public:
  ProxyVariables()
  {
    for (const char* name : cNames) {
      const char* value = std::getenv(name);
      mSaved.emplace_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
  }
  ~ProxyVariables()
  {
    for (std::size_t i = 0; i < mSaved.size(); ++i) {
      if (mSaved[i]) ::setenv(cNames[i], mSaved[i]->c_str(), 1);
      else ::unsetenv(cNames[i]);
    }
  }

private:
  static constexpr const char* cNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
  std::vector<std::optional<std::string>> mSaved;
};

// A proxy program of the test with the port it announced.
struct ProxyProgram {
  std::unique_ptr<nsvc::test::ChildProcess> process;
  std::string port;
};

ProxyProgram startScriptedProxy(std::vector<std::string> arguments)
{
  arguments.insert(arguments.begin(), NORVALE_SCRIPTED_PROXY_EXE);
  arguments.insert(arguments.end(), {"--idle-limit", "60"});
  ProxyProgram proxy;
  proxy.process = std::make_unique<nsvc::test::ChildProcess>(arguments);
  std::vector<std::string> groups;
  EXPECT_TRUE(proxy.process->waitForLine(nsvc::test::ChildProcess::Output, std::regex("^proxy 127\\.0\\.0\\.1:([0-9]+)$"),
                                         &groups));
  if (groups.size() > 1) proxy.port = groups[1];
  return proxy;
}

// tinyproxy with one Basic login on a fixed port of the namespace.
constexpr char cTinyproxyPort[] = "8888";

ProxyProgram startTinyproxy(const std::string& user, const std::string& password)
{
  const std::string folder = norvale::testing::testFolder();
  const std::string config = folder + "/tinyproxy.conf";
  std::ofstream(config) << "Port " << cTinyproxyPort << "\nListen 127.0.0.1\nTimeout 10\nMaxClients 8\n"
                        << "Allow 127.0.0.1\nConnectPort 443\nLogLevel Info\nLogFile \"" << folder
                        << "/tinyproxy.log\"\nBasicAuth " << user << " " << password << "\n";
  ProxyProgram proxy;
  proxy.process = std::make_unique<nsvc::test::ChildProcess>(std::vector<std::string>{"/usr/bin/tinyproxy", "-d",
                                                                                      "-c", config});
  proxy.port = cTinyproxyPort;
  // Ready once it listens.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ifstream log(folder + "/tinyproxy.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    if (text.find("listening on fd") != std::string::npos) break;
    std::this_thread::sleep_for(50ms);
  }
  return proxy;
}

// How many requests of the method tinyproxy's log shows.
std::size_t tinyproxyRequests(const std::string& method)
{
  std::ifstream log(norvale::testing::testFolder() + "/tinyproxy.log");
  std::size_t count = 0;
  for (std::string line; std::getline(log, line);)
    if (line.find("Request (file descriptor") != std::string::npos && line.find(": " + method + " ") != std::string::npos)
      ++count;
  return count;
}

class DetectionOnFixedPorts : public testing::Test {
protected:
  void SetUp() override
  {
    if (!norvale::testing::inOwnNetworkNamespace())
      GTEST_SKIP() << "the HTTP probes need the fixed ports 443 and 80: runs in the netns test entry";
    pki_ = nsvc::test::makeTestPki(norvale::testing::testFolder(), "service", "localhost");
    sl::CACertStore::setServiceRootCAFile(pki_.caFile);
    service_ = std::make_unique<nsvc::test::ServiceProcess>(
        NORVALE_SERVICE_EXE, std::vector<std::string>{"--cert", pki_.certificateFile, "--key", pki_.privateKeyFile,
                                                      "--https-port", "443", "--http-port", "80"});
    ASSERT_EQ(service_->port("https"), 443);
    detection_ = hx::smart_ptr::SmartPtr<DetectInternetSettings>(new DetectInternetSettings());
  }
  void TearDown() override
  {
    // The next test's authority goes into a bundle of its own.
    sl::CACertStore::onShutdown(LAYER_RELEASE_BEGINS);
    sl::CACertStore::setServiceRootCAFile("");
  }

  void answer(const std::string& scheme, const std::string& method, const std::string& kind)
  {
    const std::string methodField = method.empty() ? "" : R"(,"method":")" + method + "\"";
    ASSERT_EQ(service_->command(R"({"cmd":"detect.set","scheme":")" + scheme + "\"" + methodField + R"(,"kind":")" +
                                kind + R"("})"),
              R"({"ok":true})");
  }
  // "https GET", "http POST detect=1", ... in the order they arrived.
  std::vector<std::string> probesSeen()
  {
    std::vector<std::string> seen;
    const auto answer = boost::json::parse(service_->command(R"({"cmd":"log"})"));
    for (const auto& entry : answer.at("entries").as_array()) {
      const std::string name(entry.at("name").as_string().c_str());
      if (name.rfind("detect ", 0) != 0 || entry.at("direction").as_string() != "in") continue;
      const std::string text(entry.at("text").as_string().c_str());
      std::string probe = name.substr(7) + " " + text.substr(0, text.find(' '));
      const auto body = text.find("\r\n\r\n");
      if (body != std::string::npos && body + 4 < text.size()) probe += " " + text.substr(body + 4);
      seen.push_back(probe);
      heads_.push_back(text.substr(0, body));
    }
    return seen;
  }

  ProxyVariables variables_;
  ProductionWrappers wrappers_;
  nsvc::test::TestPki pki_;
  std::unique_ptr<nsvc::test::ServiceProcess> service_;
  hx::smart_ptr::SmartPtr<DetectInternetSettings> detection_;
  std::vector<std::string> heads_;
};

TEST_F(DetectionOnFixedPorts, HttpsThenPostThenGetEachAfterTheOneBeforeFailed)
{
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> answers;  // scheme, method, kind
    hx::ErrorID code;
    sl::CONNECTION_MODI mode;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {"HTTPS answers", {}, hx::NoError, sl::DIRECT_SSL, {"https GET"}},
      {"HTTPS 404 with OK", {{"https", "", "notFound"}}, hx::NoError, sl::DIRECT_SSL, {"https GET"}},
      {"POST after HTTPS failed", {{"https", "", "error"}}, hx::NoError, sl::HTTP_POST,
       {"https GET", "http POST detect=1"}},
      {"GET last", {{"https", "", "none"}, {"http", "POST", "error"}}, hx::NoError, sl::HTTP_GET,
       {"https GET", "http POST detect=1", "http GET"}},
      {"200 without OK everywhere", {{"", "", "noOk"}}, hx::sl_DataContentError,
       static_cast<sl::CONNECTION_MODI>(sl::DIRECT_SSL | sl::MODI_FOR_HTTP),
       {"https GET", "http POST detect=1", "http GET"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(service_->command(R"({"cmd":"detect.clear"})"), R"({"ok":true})");
    ASSERT_EQ(service_->command(R"({"cmd":"log.clear"})"), R"({"ok":true})");
    for (const auto& a : c.answers) {
      if (a[0].empty()) {
        answer("http", a[1], a[2]);
        answer("https", a[1], a[2]);
      } else {
        answer(a[0], a[1], a[2]);
      }
    }
    ProxyProperty probe;
    probe.mBehaviour = sl::NO_PROXY;
    probe.mUserAgent = cUserAgent;
    auto modes = static_cast<sl::CONNECTION_MODI>(sl::DIRECT_SSL | sl::MODI_FOR_HTTP);
    heads_.clear();
    EXPECT_EQ(detection_->checkForHTTPConnection(sl::Url("urp://127.0.0.1:2000"), probe, modes), c.code);
    EXPECT_EQ(modes, c.mode);
    EXPECT_EQ(probesSeen(), c.seen);
    for (const std::string& head : heads_) {
      EXPECT_NE(head.find(" HTTP/1.0\r\n"), std::string::npos) << head;
      EXPECT_NE(head.find("\r\nConnection: close"), std::string::npos) << head;
      EXPECT_NE(head.find(std::string("\r\nUser-Agent: ") + cUserAgent), std::string::npos) << head;
      EXPECT_EQ(head.find("\r\nExpect:"), std::string::npos) << head;
    }
  }
}

TEST_F(DetectionOnFixedPorts, AWholeDetectOfLocalhostGivesDirectHttpsToItsAddress)
{
  const Route result =
      detection_->detect(probeRoute("https://localhost:4443", sl::ALL_CONNECTION_MODI, sl::UNKNOWN_PROPERTIES));
  EXPECT_EQ(result.mLastError, hx::NoError);
  EXPECT_EQ(result.mMode, sl::DIRECT_SSL);
  EXPECT_EQ(result.mUrl.toString(), "https://127.0.0.1:4443/");
  EXPECT_EQ(result.mProxy.mBehaviour, sl::NO_PROXY);
}

TEST_F(DetectionOnFixedPorts, AnInterceptingProxyFailsVerification)
{
  const auto stranger = nsvc::test::makeTestPki(norvale::testing::testFolder(), "stranger");
  const ProxyProgram proxy =
      startScriptedProxy({"--intercept-cert", stranger.certificateFile, "--intercept-key", stranger.privateKeyFile});
  ProxyProperty probe;
  probe.mBehaviour = sl::HAS_PROXY;
  probe.mAddress.mData = {"127.0.0.1", proxy.port};
  auto modes = sl::PROXY_SSL;
  EXPECT_EQ(detection_->checkForHTTPConnection(sl::Url("https://127.0.0.1:1"), probe, modes),
            hx::sl_InvalidServerCertificate);
  EXPECT_NE(probe.mBehaviour & sl::VALIDATES_SSL, 0);
}

TEST_F(DetectionOnFixedPorts, TinyproxyWithoutALoginAsksForBasicOnce)
{
  const ProxyProgram proxy = startTinyproxy("user", "s3cret-pw");
  norvale::testing::LogCapture log;
  Route route = probeRoute("https://127.0.0.1:4443", sl::ALL_CONNECTION_MODI, sl::HAS_PROXY);
  route.mProxy.mAddress.mData = {"127.0.0.1", proxy.port};
  const Route result = detection_->detect(route);
  EXPECT_EQ(result.mLastError, hx::sl_WrongProxyCredentials);
  EXPECT_EQ(result.mProxy.mAuthType, sl::AUTH_BASIC);
  EXPECT_EQ(tinyproxyRequests("CONNECT"), 2u) << "the first request and one retry";
  EXPECT_EQ(probesSeen(), std::vector<std::string>{}) << "nothing reached the server, no port-80 probe";
  EXPECT_EQ(tinyproxyRequests("POST") + tinyproxyRequests("GET"), 0u);
}

TEST_F(DetectionOnFixedPorts, TinyproxyWithTheLoginGivesProxyHttpsWithBasic)
{
  const ProxyProgram proxy = startTinyproxy("user", "s3cret-pw");
  norvale::testing::LogCapture log;
  struct Case {
    const char* name;
    bool fromEnvironment;
  };
  for (const Case& c : {Case{"the job's proxy", false}, Case{"the user part of http_proxy", true}}) {
    SCOPED_TRACE(c.name);
    Route route;
    if (c.fromEnvironment) {
      ::setenv("http_proxy", ("http://user:s3cret-pw@127.0.0.1:" + proxy.port).c_str(), 1);
      route = probeRoute("https://127.0.0.1:4443", sl::PROXY_SSL, sl::UNKNOWN_PROPERTIES);
    } else {
      route = probeRoute("https://127.0.0.1:4443", sl::ALL_CONNECTION_MODI, sl::HAS_PROXY);
      route.mProxy.mAddress.mData = {"127.0.0.1", proxy.port};
      route.mProxy.mLogin.mData = sl::ProxyLogin("user", "", "s3cret-pw");
    }
    const Route result = detection_->detect(route);
    ::unsetenv("http_proxy");
    EXPECT_EQ(result.mLastError, hx::NoError);
    EXPECT_EQ(result.mMode, sl::PROXY_SSL);
    EXPECT_EQ(result.mProxy.mAuthType, sl::AUTH_BASIC);
    EXPECT_EQ(result.mProxy.mAddress.mData.mProxyAddress, "127.0.0.1");
  }
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("s3cret-pw"), std::string::npos) << line.text;
}

TEST_F(DetectionOnFixedPorts, SchemesTheScriptedProxyOffers)
{
  struct Case {
    const char* challenge;
    hx::ErrorID code;
    sl::AUTH_TYPE type;
    bool needsDomain;
  };
  for (const Case& c : {Case{"Negotiate", hx::sl_UnsupportedProxyAuthType, sl::AUTH_NOT_SUPPORTED, false},
                        Case{"NTLM", hx::sl_WrongProxyCredentials, sl::AUTH_NTLM, true}}) {
    SCOPED_TRACE(c.challenge);
    const ProxyProgram proxy = startScriptedProxy({"--challenge", c.challenge});
    ProxyProperty probe;
    probe.mBehaviour = sl::HAS_PROXY;
    probe.mAddress.mData = {"127.0.0.1", proxy.port};
    auto modes = static_cast<sl::CONNECTION_MODI>(sl::PROXY_SSL | sl::MODI_FOR_HTTP);
    EXPECT_EQ(detection_->checkForHTTPConnection(sl::Url("https://127.0.0.1:1"), probe, modes), c.code);
    EXPECT_EQ(probe.mAuthType, c.type);
    EXPECT_EQ(probe.mAuthentificationNeedsDomain, c.needsDomain);
  }
}

TEST_F(DetectionOnFixedPorts, ADomainLoginArrivesAsDomainBackslashUser)
{
  const std::string passwordFile = norvale::testing::testFolder() + "/proxy-password";
  std::ofstream(passwordFile) << "pw-of-dom\n";
  ProxyProgram proxy = startScriptedProxy({"--basic-user", "DOM\\user", "--basic-password-file", passwordFile});
  norvale::testing::LogCapture log;
  ProxyProperty probe;
  probe.mBehaviour = sl::HAS_PROXY;
  probe.mAddress.mData = {"127.0.0.1", proxy.port};
  probe.mLogin.mData = sl::ProxyLogin("user", "DOM", "pw-of-dom");
  auto modes = sl::PROXY_SSL;
  EXPECT_EQ(detection_->checkForHTTPConnection(sl::Url("https://127.0.0.1:1"), probe, modes), hx::NoError);
  EXPECT_TRUE(proxy.process->waitForLine(nsvc::test::ChildProcess::Output,
                                         std::regex(R"(^request CONNECT 127\.0\.0\.1:443 auth=Basic user=DOM\\user outcome=200)")))
      << proxy.process->text(nsvc::test::ChildProcess::Output);
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("pw-of-dom"), std::string::npos) << line.text;
}

// The header collection records each kind once per process, so this case
// has a test entry (and so a process) of its own: tinyproxy, for one, names
// itself in its answers.
class DetectionHeadersOnFixedPorts : public DetectionOnFixedPorts {};

TEST_F(DetectionHeadersOnFixedPorts, WhatTheProxyTellsOfItselfIsRecordedOncePerProcess)
{
  const ProxyProgram proxy = startScriptedProxy({"--via", "1.1 scripted", "--proxy-agent", "scripted/1"});
  ProxyProperty probe;
  probe.mBehaviour = sl::HAS_PROXY;
  probe.mAddress.mData = {"127.0.0.1", proxy.port};
  auto modes = sl::PROXY_SSL;
  ASSERT_EQ(detection_->checkForHTTPConnection(sl::Url("https://127.0.0.1:1"), probe, modes), hx::NoError);
  EXPECT_EQ(probe.mInfo.rfind("ProxyInfo: ", 0), 0u) << probe.mInfo;
  EXPECT_NE(probe.mInfo.find("Via: 1.1 scripted"), std::string::npos) << probe.mInfo;
  EXPECT_NE(probe.mInfo.find("Proxy-Agent: scripted/1"), std::string::npos) << probe.mInfo;
  modes = sl::PROXY_SSL;
  ASSERT_EQ(detection_->checkForHTTPConnection(sl::Url("https://127.0.0.1:1"), probe, modes), hx::NoError);
  EXPECT_EQ(probe.mInfo, "") << "each kind is recorded once";
}

}  // namespace
