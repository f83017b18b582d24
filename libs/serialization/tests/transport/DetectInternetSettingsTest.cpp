// The detection's strategy on fake sockets, libcurl and system settings:
// which phases run, in which order the probes go out, and what route comes
// back. The probes against real peers are in DetectionProbeTest.cpp.
#include "transport/detection/DetectInternetSettings.h"

#include "transport/CurlInterface.h"
#include "transport/CurlWrapper.h"
#include "transport/Route.h"
#include "transport/SocketInterface.h"
#include "transport/SocketWaitSet.h"
#include "transport/SocketWrapper.h"
#include "transport/detection/CurlInit.h"
#include "transport/detection/OsSpecificDetectInternetSettingsInterface.h"
#include "transport/detection/unix/OsSpecificDetectInternetSettings.h"

#include "ChildProcess.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using sl::DetectInternetSettings;
using sl::ProxyProperty;
using sl::Route;

// What one fake transfer answers.
struct Reply {
  CURLcode code = CURLE_OK;
  long status = 200;
  std::string body = "<html>OK</html>";
  long connectCode = 0;  // the proxy's answer to CONNECT
  long offered = 0;      // the proxy's authentication schemes
  std::vector<std::string> headers;
};

// What the detection asked of one transfer.
struct Request {
  std::string url;
  std::string proxy;  // "host:port", "" for none
  bool post = false;
  bool authenticated = false;
  long authMask = 0;
  std::string user;
  std::string password;
  bool verifies = false;

  // "POST http://x:80/detect.cgi via p:1 as user/8"
  std::string text() const
  {
    std::string out = (post ? "POST " : "GET ") + url;
    if (!proxy.empty()) out += " via " + proxy;
    if (authenticated) out += " as " + user + "/" + std::to_string(authMask);
    return out;
  }
};

// The fake world every fake wrapper reads and writes; one per test.
struct World {
  std::function<Reply(const Request&)> answer = [](const Request&) { return Reply(); };
  std::vector<Request> requests;
  std::map<std::string, std::string> names;  // resolvable names
  std::chrono::milliseconds resolveDelay{0};
  std::atomic<int> resolving{0};  // resolutions still running
  int resolutions = 0;
  bool connected = true;
  unsigned long flags = 66;
  std::optional<bool> secondState;  // after a dial-up
  int dialUps = 0;
  int proxyLookups = 0;
  std::optional<sl::ProxyAddress> systemProxy;
  std::string systemUser, systemPassword;
  int relayConnects = 0;
  std::function<void()> onRelayConnect;
};

World* gWorld = nullptr;

class FakeCurl : public sl::CurlInterface {
public:
  CURL* CURL_EASY_INIT() override
  {
    mRequest = Request();
    mWrite = nullptr;
    mHeader = nullptr;
    return reinterpret_cast<CURL*>(this);
  }
  using CurlInterface::CURL_EASY_SETOPT;
  CURLcode CURL_EASY_SETOPT(CURLoption option, const void* value) override
  {
    const auto* text = static_cast<const char*>(value);
    switch (option) {
    case CURLOPT_URL: mRequest.url = text; break;
    case CURLOPT_PROXY: mProxyHost = text; break;
    case CURLOPT_POSTFIELDS: mRequest.post = true; break;
    case CURLOPT_PROXYUSERNAME: mRequest.user = text; mRequest.authenticated = true; break;
    case CURLOPT_PROXYPASSWORD: mRequest.password = text; break;
    case CURLOPT_WRITEDATA: mWriteData = const_cast<void*>(value); break;
    case CURLOPT_HEADERDATA: mHeaderData = const_cast<void*>(value); break;
    default: break;
    }
    return CURLE_OK;
  }
  CURLcode CURL_EASY_SETOPT(CURLoption option, long value) override
  {
    if (option == CURLOPT_PROXYPORT) mProxyPort = value;
    if (option == CURLOPT_PROXYAUTH) mRequest.authMask = value;
    if (option == CURLOPT_SSL_VERIFYPEER) mRequest.verifies = value != 0;
    return CURLE_OK;
  }
  CURLcode CURL_EASY_SETOPT(CURLoption option, Callback function) override
  {
    using Sink = std::size_t (*)(char*, std::size_t, std::size_t, void*);
    if (option == CURLOPT_WRITEFUNCTION) mWrite = reinterpret_cast<Sink>(function);
    if (option == CURLOPT_HEADERFUNCTION) mHeader = reinterpret_cast<Sink>(function);
    return CURLE_OK;
  }
  CURLcode CURL_EASY_PERFORM() override
  {
    if (!mProxyHost.empty()) mRequest.proxy = mProxyHost + ":" + std::to_string(mProxyPort);
    gWorld->requests.push_back(mRequest);
    mReply = gWorld->answer(mRequest);
    for (std::string line : mReply.headers) mHeader(line.data(), 1, line.size(), mHeaderData);
    if (mReply.code == CURLE_OK) mWrite(mReply.body.data(), 1, mReply.body.size(), mWriteData);
    return mReply.code;
  }
  CURLcode CURL_EASY_GETINFO(CURLINFO info, void* out) override
  {
    switch (info) {
    case CURLINFO_RESPONSE_CODE: *static_cast<long*>(out) = mReply.status; break;
    case CURLINFO_HTTP_CONNECTCODE: *static_cast<long*>(out) = mReply.connectCode; break;
    case CURLINFO_PROXYAUTH_AVAIL: *static_cast<long*>(out) = mReply.offered; break;
    case CURLINFO_CONTENT_TYPE: *static_cast<const char**>(out) = nullptr; break;
    default: return CURLE_UNKNOWN_OPTION;
    }
    return CURLE_OK;
  }
  curl_slist* CURL_SLIST_APPEND(curl_slist* list, const char* text) override { return curl_slist_append(list, text); }
  void CURL_SLIST_FREE_ALL(curl_slist* list) override { curl_slist_free_all(list); }
  void CURL_EASY_CLEANUP() override { mProxyHost.clear(); }
  bool needSshNetwork() override { return false; }

private:
  Request mRequest;
  Reply mReply;
  std::string mProxyHost;
  long mProxyPort = 0;
  std::size_t (*mWrite)(char*, std::size_t, std::size_t, void*) = nullptr;
  std::size_t (*mHeader)(char*, std::size_t, std::size_t, void*) = nullptr;
  void* mWriteData = nullptr;
  void* mHeaderData = nullptr;
};

// Names resolve from the world; the relay refuses every connection.
class FakeSockets : public sl::SocketInterface {
public:
  bool resolveDNSName(const std::string& name, std::string& address) override
  {
    ++gWorld->resolutions;
    ++gWorld->resolving;
    std::this_thread::sleep_for(gWorld->resolveDelay);
    const auto found = gWorld->names.find(name);
    const bool known = found != gWorld->names.end();
    if (known) address = found->second;
    --gWorld->resolving;
    return known;
  }
  int connect(int, const sockaddr*, socklen_t) override
  {
    ++gWorld->relayConnects;
    if (gWorld->onRelayConnect) gWorld->onRelayConnect();
    errno = ECONNREFUSED;
    return -1;
  }
  int select(int, sl::SocketHandleSet*, sl::SocketHandleSet*, sl::SocketHandleSet*, const sl::SocketTimeValue*) override
  {
    return 0;
  }
  ssize_t send(int, const void*, std::size_t length, int) override { return static_cast<ssize_t>(length); }
  ssize_t recv(int, void*, std::size_t, int) override { return 0; }
};

class FakeSystem : public sl::OsSpecificDetectInternetSettingsInterface {
public:
  bool detectProxyFromOsSettings(std::string& host, std::string& port, std::string& user,
                                 std::string& password) override
  {
    ++gWorld->proxyLookups;
    if (!gWorld->systemProxy) return false;
    host = gWorld->systemProxy->mProxyAddress;
    port = gWorld->systemProxy->mProxyPort;
    user = gWorld->systemUser;
    password = gWorld->systemPassword;
    return true;
  }
  bool findProxyByPac(const std::string&, std::string&, std::string&) override { return false; }
  bool getPACFileLocationFromRegistry(char*) override { return false; }
  bool GetCurrentUserAndDomain(std::string&, std::string&) override { return false; }
  bool GetInternetConnectionState(unsigned long& flags) override
  {
    flags = gWorld->flags;
    if (gWorld->dialUps > 0 && gWorld->secondState) return *gWorld->secondState;
    return gWorld->connected;
  }
  bool DialUpInternet() override
  {
    ++gWorld->dialUps;
    return false;
  }
};

sl::CurlInterface::Pointer makeCurl() { return sl::CurlInterface::Pointer(new FakeCurl()); }
sl::SocketInterface::Pointer makeSockets() { return sl::SocketInterface::Pointer(new FakeSockets()); }
sl::OsSpecificDetectInternetSettingsInterface::Pointer makeSystem()
{
  return sl::OsSpecificDetectInternetSettingsInterface::Pointer(new FakeSystem());
}

Reply failed(CURLcode code)
{
  Reply reply;
  reply.code = code;
  return reply;
}

Reply proxyRefusal(long offered)
{
  Reply reply;
  reply.code = CURLE_RECV_ERROR;
  reply.connectCode = 407;
  reply.offered = offered;
  return reply;
}

Route routeTo(const std::string& url, int modes, int behaviour)
{
  Route route;
  route.mUrl.set(url);
  route.mMode = static_cast<sl::CONNECTION_MODI>(modes);
  route.mProxy.mBehaviour = static_cast<sl::PROXY_PROPERTIES>(behaviour);
  return route;
}

class Detection : public testing::Test {
protected:
  void SetUp() override
  {
    gWorld = &world_;
    world_.names = {{"relay.example", "192.0.2.1"}, {"server.example", "192.0.2.7"}};
    sl::CurlInterface::pushCreateCurlWrapperMethod(sl::CurlInterface::CURL_DETECTION, makeCurl);
    sl::SocketInterface::pushCreateSocketWrapperMethod(makeSockets);
    sl::OsSpecificDetectInternetSettingsInterface::pushCreateOsSpecificWrapperMethod(makeSystem);
    DetectInternetSettings::Timings quick;
    quick.namePolls = 10;
    quick.namePollMs = 20;
    DetectInternetSettings::setTimings(quick);
    detection_ = hx::smart_ptr::SmartPtr<DetectInternetSettings>(new DetectInternetSettings());
  }
  void TearDown() override
  {
    // A resolution that outlived its wait still holds the fake world.
    while (world_.resolving > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    detection_ = nullptr;
    DetectInternetSettings::setTimings(DetectInternetSettings::Timings());
    sl::OsSpecificDetectInternetSettingsInterface::popCreateOsSpecificWrapperMethod();
    sl::SocketInterface::popCreateSocketWrapperMethod();
    sl::CurlInterface::popCreateCurlWrapperMethod(sl::CurlInterface::CURL_DETECTION);
    gWorld = nullptr;
  }

  std::vector<std::string> requests() const
  {
    std::vector<std::string> out;
    for (const Request& request : world_.requests) out.push_back(request.text());
    return out;
  }

  World world_;
  hx::smart_ptr::SmartPtr<DetectInternetSettings> detection_;
};

const std::string cHttps = "GET https://server.example:443/detect.cgi";
const std::string cPost = "POST http://server.example:80/detect.cgi";
const std::string cGet = "GET http://server.example:80/detect.cgi";

TEST_F(Detection, PhasesAndTheRouteTheyFind)
{
  struct Case {
    const char* name;
    Route route;
    std::function<void(World&)> script;
    sl::CONNECTION_MODI mode;
    hx::ErrorID error;
    std::string url;
    int behaviour;  // of the result's proxy; -1: not checked
    std::vector<std::string> requests;
    int proxyLookups;
  };
  Route configured = routeTo("https://server.example:4443/", 31, sl::HAS_PROXY);
  configured.mProxy.mAddress.mData = {"10.0.0.1", "3128x"};
  configured.mProxy.mLogin.mData = sl::ProxyLogin("user", "DOM", "secret");
  Route errored = routeTo("https://", 31, sl::UNKNOWN_PROPERTIES);
  errored.mLastError = hx::sl_WrongID;
  ASSERT_NE(errored.mUrl.getParseResult(), hx::NoError);
  const auto directFails = [](World& w) {
    w.answer = [](const Request& r) { return r.proxy.empty() ? failed(CURLE_COULDNT_CONNECT) : Reply(); };
  };
  const Case cases[] = {
      {"direct HTTPS works: the server's address goes into the URL",
       routeTo("https://server.example:4443/", 31, sl::UNKNOWN_PROPERTIES), nullptr, sl::DIRECT_SSL, hx::NoError,
       "https://192.0.2.7:4443/", sl::NO_PROXY, {cHttps}, 0},
      {"HTTP POST after HTTPS failed keeps the name",
       routeTo("https://server.example:4443/", 31, sl::NO_PROXY),
       [](World& w) {
         w.answer = [](const Request& r) { return r.post ? Reply() : failed(CURLE_COULDNT_CONNECT); };
       },
       sl::HTTP_POST, hx::NoError, "https://server.example:4443/", sl::NO_PROXY, {cHttps, cPost}, 0},
      {"a route with an error is not probed", errored, nullptr, sl::UNDEFINED_MODE, errored.mUrl.getParseResult(),
       Route().mUrl.toString(), -1, {}, 0},
      {"a configured proxy skips both direct phases", configured, nullptr, sl::PROXY_SSL, hx::NoError,
       "https://server.example:4443/", sl::HAS_PROXY, {cHttps + " via 10.0.0.1:3128 as DOM\\user/11"}, 0},
      {"direct phases failing lead to the system's proxy",
       routeTo("urp://relay.example:2000/", 31, sl::NO_PROXY),
       [&](World& w) {
         directFails(w);
         w.names["relay.example"] = "192.0.2.1";
         w.systemProxy = sl::ProxyAddress{"10.0.0.2", "8080"};
       },
       sl::PROXY_SSL, hx::NoError, "urp://relay.example:2000/", sl::HAS_PROXY,
       {"GET https://relay.example:443/detect.cgi", "POST http://relay.example:80/detect.cgi",
        "GET http://relay.example:80/detect.cgi", "GET https://relay.example:443/detect.cgi via 10.0.0.2:8080"},
       1},
      {"a certificate error skips the proxy phase",
       routeTo("https://server.example:4443/", sl::MODI_FOR_HTTPS, sl::NO_PROXY),
       [](World& w) { w.answer = [](const Request&) { return failed(CURLE_PEER_FAILED_VERIFICATION); }; },
       sl::PROXY_SSL, hx::sl_UnknownNetworkProperties, "https://server.example:4443/", sl::NO_PROXY | sl::VALIDATES_SSL,
       {cHttps}, 0},
      {"no proxy in the system settings", routeTo("https://server.example:4443/", 31, sl::UNKNOWN_PROPERTIES),
       directFails, sl::UNDEFINED_MODE, hx::sl_UnknownNetworkProperties, "https://server.example:4443/", -1,
       {cHttps, cPost, cGet}, 1},
      {"wrong proxy credentials end the search and are kept", configured,
       [](World& w) { w.answer = [](const Request&) { return proxyRefusal(1); }; }, static_cast<sl::CONNECTION_MODI>(31),
       hx::sl_WrongProxyCredentials, "https://server.example:4443/", sl::HAS_PROXY,
       {cHttps + " via 10.0.0.1:3128 as DOM\\user/11", cHttps + " via 10.0.0.1:3128 as /1"}, 0},
      {"no internet connection: nothing is probed", routeTo("https://server.example:4443/", 31, sl::UNKNOWN_PROPERTIES),
       [](World& w) { w.connected = false; }, static_cast<sl::CONNECTION_MODI>(31), hx::sl_NotConnectedToInternet,
       "https://server.example:4443/", -1, {}, 0},
      {"a modem connection is dialled up and asked again",
       routeTo("https://server.example:4443/", sl::DIRECT_SSL, sl::NO_PROXY),
       [](World& w) {
         w.connected = false;
         w.flags = 0x01;
         w.secondState = true;
       },
       sl::DIRECT_SSL, hx::NoError, "https://192.0.2.7:4443/", sl::NO_PROXY, {cHttps}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world_.requests.clear();
    world_.answer = [](const Request&) { return Reply(); };
    world_.connected = true;
    world_.flags = 66;
    world_.secondState.reset();
    world_.dialUps = 0;
    world_.proxyLookups = 0;
    world_.systemProxy.reset();
    if (c.script) c.script(world_);
    const Route result = detection_->detect(c.route);
    EXPECT_EQ(result.mLastError, c.error);
    EXPECT_EQ(result.mMode, c.mode);
    EXPECT_EQ(result.mUrl.toString(), c.url);
    if (c.behaviour >= 0) {
      EXPECT_EQ(static_cast<int>(result.mProxy.mBehaviour), c.behaviour);
    }
    EXPECT_EQ(requests(), c.requests);
    EXPECT_EQ(world_.proxyLookups, c.proxyLookups);
  }
}

TEST_F(Detection, TheRelayIsProbedOnlyForUrpWithoutAProxy)
{
  world_.answer = [](const Request&) { return failed(CURLE_COULDNT_CONNECT); };
  struct Case {
    const char* url;
    int behaviour;
    int connects;
  };
  for (const Case& c : {Case{"urp://relay.example:2000/", sl::UNKNOWN_PROPERTIES, 1},
                        Case{"urp://relay.example:2000/", sl::NO_PROXY, 1},
                        Case{"https://relay.example:2000/", sl::NO_PROXY, 0},
                        Case{"urp://relay.example:2000/", sl::HAS_PROXY, 0}}) {
    SCOPED_TRACE(c.url + std::string(" ") + std::to_string(c.behaviour));
    world_.relayConnects = 0;
    Route route = routeTo(c.url, 31, c.behaviour);
    const Route phase = detection_->tryDirectDirectionMode(route);
    EXPECT_EQ(world_.relayConnects, c.connects);
    if (c.connects == 0 && c.behaviour == sl::HAS_PROXY) {
      EXPECT_EQ(phase.mLastError, hx::sl_UnknownNetworkProperties);
      EXPECT_EQ(route.mMode, 31) << "a phase that does not apply leaves the modes";
    } else {
      EXPECT_EQ(phase.mLastError, hx::sl_NoDirectConnectionPossible);
      EXPECT_EQ(phase.mMode, 31 & ~sl::DIRECT_CONNECTION);
      EXPECT_EQ(route.mMode, 31 & ~sl::DIRECT_CONNECTION);
    }
  }
}

TEST_F(Detection, CancelDuringTheRelayProbeGivesTheCancelledRoute)
{
  world_.onRelayConnect = [this] { detection_->cancel(); };
  const Route given = routeTo("urp://relay.example:2000/", 31, sl::UNKNOWN_PROPERTIES);
  const Route result = detection_->detect(given);
  EXPECT_EQ(world_.relayConnects, 1) << "the probe ran to its end";
  EXPECT_EQ(result.mLastError, hx::hx_UserCanceldAction);
  EXPECT_EQ(result.mMode, 31);
  EXPECT_EQ(result.mUrl.toString(), "urp://relay.example:2000/");
  EXPECT_TRUE(world_.requests.empty()) << "no phase after the cancel";

  // A cancel before detect has no effect.
  world_.onRelayConnect = nullptr;
  detection_->cancel();
  EXPECT_EQ(detection_->detect(routeTo("https://server.example:1/", sl::DIRECT_SSL, sl::NO_PROXY)).mLastError,
            hx::NoError);
}

TEST_F(Detection, NameResolutionWaitsOnlySoLong)
{
  std::string address = "~";
  EXPECT_TRUE(detection_->resolveDNSName("198.51.100.3", address));
  EXPECT_EQ(address, "198.51.100.3");
  EXPECT_EQ(world_.resolutions, 0) << "a dotted address is not resolved";

  EXPECT_TRUE(detection_->resolveDNSName("server.example", address));
  EXPECT_EQ(address, "192.0.2.7");
  address = "~";
  EXPECT_FALSE(detection_->resolveDNSName("unknown.example", address));
  EXPECT_EQ(address, "~");

  // Longer than the ten polls of 20 ms allow.
  world_.resolveDelay = std::chrono::milliseconds(600);
  EXPECT_FALSE(detection_->resolveDNSName("server.example", address));
  EXPECT_EQ(address, "~");
  EXPECT_EQ(world_.resolving, 1) << "the resolution goes on after the wait";
}

TEST_F(Detection, CheckRoutePutsTheAddressInOnlyWithoutHttpOrProxyModes)
{
  struct Case {
    const char* url;
    int modes;
    const char* expected;
  };
  for (const Case& c : {Case{"https://server.example:4443/", sl::DIRECT_SSL, "https://192.0.2.7:4443/"},
                        Case{"urp://server.example:2000/", sl::DIRECT_CONNECTION, "urp://192.0.2.7:2000/"},
                        Case{"https://server.example:4443/", sl::DIRECT_SSL | sl::HTTP_POST, "https://server.example:4443/"},
                        Case{"https://server.example:4443/", sl::PROXY_SSL, "https://server.example:4443/"},
                        Case{"https://unknown.example:4443/", sl::DIRECT_SSL, "https://unknown.example:4443/"}}) {
    SCOPED_TRACE(c.url + std::string(" ") + std::to_string(c.modes));
    Route route = routeTo(c.url, c.modes, sl::NO_PROXY);
    detection_->checkRoute(route);
    EXPECT_EQ(route.mUrl.toString(), c.expected);
  }
}

TEST_F(Detection, AnswersOfOneRequest)
{
  struct Case {
    const char* name;
    Reply reply;
    hx::ErrorID code;
    sl::AUTH_TYPE authType;
    bool validatesSsl;
  };
  Reply notFound;
  notFound.status = 404;
  Reply noOk;
  noOk.body = "<html>nothing</html>";
  Reply serverError;
  serverError.status = 500;
  Reply proxyAnswer407;
  proxyAnswer407.status = 407;
  proxyAnswer407.offered = 8;
  const Case cases[] = {
      {"404 with OK", notFound, hx::NoError, sl::AUTH_NONE, false},
      {"200 without OK", noOk, hx::sl_DataContentError, sl::AUTH_NONE, false},
      {"500", serverError, hx::sl_DataContentError, sl::AUTH_UNKNOWN, false},
      {"no name", failed(CURLE_COULDNT_RESOLVE_HOST), hx::sl_ConnectionRefused, sl::AUTH_UNKNOWN, false},
      {"no proxy name", failed(CURLE_COULDNT_RESOLVE_PROXY), hx::sl_ConnectionRefused, sl::AUTH_UNKNOWN, false},
      {"refused", failed(CURLE_COULDNT_CONNECT), hx::sl_ConnectionRefused, sl::AUTH_UNKNOWN, false},
      {"timed out", failed(CURLE_OPERATION_TIMEDOUT), hx::sl_ConnectionRefused, sl::AUTH_UNKNOWN, false},
      {"bad certificate", failed(CURLE_PEER_FAILED_VERIFICATION), hx::sl_InvalidServerCertificate, sl::AUTH_UNKNOWN,
       true},
      {"other failure", failed(CURLE_RECV_ERROR), hx::sl_GeneralException, sl::AUTH_UNKNOWN, false},
      {"CONNECT refused, Basic offered", proxyRefusal(1), hx::sl_WrongProxyCredentials, sl::AUTH_BASIC, false},
      {"CONNECT refused, only Negotiate", proxyRefusal(4), hx::sl_UnsupportedProxyAuthType, sl::AUTH_NOT_SUPPORTED,
       false},
      {"407 offering NTLM", proxyAnswer407, hx::sl_WrongProxyCredentials, sl::AUTH_NTLM, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world_.answer = [&](const Request&) { return c.reply; };
    ProxyProperty proxy;
    proxy.mBehaviour = sl::NO_PROXY;
    proxy.mLogin.mData.mDomain = "DOM";
    const hx::ErrorID code = detection_->prepareAndStartCurlRequest("https://server.example:443/detect.cgi", proxy,
                                                                    sl::DIRECT_SSL, false, "", "", "OK");
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(proxy.mAuthType, c.authType);
    EXPECT_EQ((proxy.mBehaviour & sl::VALIDATES_SSL) != 0, c.validatesSsl);
    EXPECT_EQ(proxy.mAuthentificationNeedsDomain, c.authType == sl::AUTH_NTLM);
    // The domain stays only for a scheme that needs it, or without an answer.
    const bool answered = (c.reply.code == CURLE_OK && c.reply.status != 500) || c.reply.connectCode != 0;
    EXPECT_EQ(proxy.mLogin.mData.mDomain.empty(), answered && c.authType != sl::AUTH_NTLM);
  }
}

TEST_F(Detection, AnNtlmProxyIsAskedAgainWithTheSystemsCredentials)
{
  Reply ntlm;
  ntlm.status = 407;
  ntlm.offered = 8;
  world_.answer = [&](const Request&) { return ntlm; };
  ProxyProperty proxy;
  proxy.mBehaviour = sl::HAS_PROXY;
  proxy.mAddress.mData = {"10.0.0.1", "3128"};
  proxy.mLogin.mData = sl::ProxyLogin("user", "", "secret");
  norvale::testing::LogCapture log;
  EXPECT_EQ(detection_->checkHTTPConnectionMode("http://server.example:80/detect.cgi", proxy, sl::HTTP_GET, "OK"),
            hx::sl_WrongProxyCredentials);
  EXPECT_EQ(requests(), (std::vector<std::string>{cGet + " via 10.0.0.1:3128 as user/11",
                                                   cGet + " via 10.0.0.1:3128 as /8"}));
  EXPECT_EQ(proxy.mAuthType, sl::AUTH_NTLM);
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("secret"), std::string::npos) << line.text;
  EXPECT_FALSE(log.linesWith("with password: (omitted for security reasons)").empty());
}

TEST(DetectionHelpers, OfferedSchemesChooseTheAuthenticationType)
{
  struct Case {
    long offered;
    sl::AUTH_TYPE type;
    bool needsDomain;
  };
  for (const Case& c : {Case{8 | 1, sl::AUTH_NTLM, true}, Case{1 | 2, sl::AUTH_BASIC, false},
                        Case{2, sl::AUTH_DIGEST, false}, Case{0, sl::AUTH_NONE, false},
                        Case{4, sl::AUTH_NOT_SUPPORTED, false}}) {
    SCOPED_TRACE(c.offered);
    ProxyProperty proxy;
    proxy.mAuthentificationNeedsDomain = !c.needsDomain;
    DetectInternetSettings::setProxyAuthType(proxy, c.offered);
    EXPECT_EQ(proxy.mAuthType, c.type);
    EXPECT_EQ(proxy.mAuthentificationNeedsDomain, c.needsDomain);
  }
}

TEST(DetectionHelpers, ErrorsOfThePhasesAreFolded)
{
  struct Case {
    hx::ErrorID current, candidate, expected;
  };
  for (const Case& c : {Case{hx::NoError, hx::sl_WrongID, hx::sl_UnknownNetworkProperties},
                        Case{hx::sl_WrongID, hx::sl_WrongProxyCredentials, hx::sl_WrongID},
                        Case{hx::NoError, hx::NoError, hx::NoError},
                        Case{hx::NoError, hx::sl_DisconnectByUser, hx::sl_DisconnectByUser},
                        Case{hx::NoError, hx::sl_NotConnectedToInternet, hx::sl_NotConnectedToInternet},
                        Case{hx::NoError, hx::sl_WrongProxyCredentials, hx::sl_WrongProxyCredentials},
                        Case{hx::NoError, hx::hx_UserCanceldAction, hx::hx_UserCanceldAction}}) {
    EXPECT_EQ(sl::evualateError(c.current, c.candidate), c.expected) << c.current << " " << c.candidate;
  }
  EXPECT_FALSE(DetectInternetSettings::isInvalidProtocol(sl::URL_SCHEME_HTTPS));
  EXPECT_FALSE(DetectInternetSettings::isInvalidProtocol(sl::URL_SCHEME_URP));
  EXPECT_TRUE(DetectInternetSettings::isInvalidProtocol(sl::URL_SCHEME_SFTP));
  EXPECT_FALSE(DetectInternetSettings::doesSupportAuthType(sl::AUTH_NOT_SUPPORTED));
  EXPECT_TRUE(DetectInternetSettings::doesSupportAuthType(sl::AUTH_UNKNOWN));
}

// The header collection's flags live for the whole process: a child of its
// own starts with them all clear.
TEST(DetectionHelpers, ProxyHeadersAreCollectedOncePerProcess)
{
  const auto outcome = norvale::testing::runInChild([] {
    sl::CurlInterface::pushCreateCurlWrapperMethod(sl::CurlInterface::CURL_DETECTION, makeCurl);
    const hx::smart_ptr::SmartPtr<DetectInternetSettings> detection(new DetectInternetSettings());
    const auto feed = [&](std::string line) {
      return DetectInternetSettings::write_header(line.data(), 1, line.size(), detection.get()) == line.size();
    };
    bool ok = feed("Proxy-Authenticate: NTLM TlRMTVNTUAACAAAA\r\n") && feed("Via: 1.1 squid\r\n") &&
              feed("Proxy-Authenticate: NTLM again\r\n") && feed("Via: 1.1 other\r\n") &&
              feed("proxy-authenticate: Bearer realm=x\r\n") && feed("Proxy-Authenticate: Bearer realm=y\r\n") &&
              feed("Proxy-Authenticate: ") && feed("Proxy-Agent: tiny/1\r\n") && feed("Proxy-Agent: tiny/2\r\n");
    const std::string expected =
        "ProxyInfo: NTLM TlRMT , Via: 1.1 squid\r\n , Bearer rea , Bearer rea , Proxy-Agent: tiny/1\r\n , ";
    ok = ok && detection->proxyInfo() == expected;
    std::printf("%s", detection->proxyInfo().c_str());
    std::fflush(stdout);
    std::_Exit(ok ? 0 : 1);
  });
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_EQ(WEXITSTATUS(outcome.status), 0) << outcome.output;
}

// The creator stacks keep what curlInit pushes for the rest of the
// process: a child of its own starts with them empty.
TEST(DetectionHelpers, CurlInitPushesTheProductionCreators)
{
  const auto outcome = norvale::testing::runInChild([] {
    using sl::CurlInterface;
    bool ok = sl::curlInit() == 0;
    const auto isWrapper = [](CurlInterface::CurlInterfaceType type) {
      const CurlInterface::Pointer made = CurlInterface::createCurlWrapper(type);
      return dynamic_cast<sl::CurlWrapper*>(made.get()) != nullptr;
    };
    for (auto type : {CurlInterface::CURL_GENERAL, CurlInterface::CURL_HTTP_REQUEST, CurlInterface::CURL_FILE_REQUEST,
                      CurlInterface::CURL_DETECTION})
      ok = ok && isWrapper(type);
    ok = ok && dynamic_cast<sl::SocketWrapper*>(sl::SocketInterface::createSocketWrapper().get()) != nullptr;
    ok = ok && dynamic_cast<sl::OsSpecificDetectInternetSettings*>(
                   sl::OsSpecificDetectInternetSettingsInterface::createOsSpecificWrapper().get()) != nullptr;
    ok = ok && dynamic_cast<DetectInternetSettings*>(sl::DetectionInterface::createDetection().get()) != nullptr;
    // Stack 1 holds the wrapper twice.
    CurlInterface::popCreateCurlWrapperMethod(CurlInterface::ALL_CURL_TYPES);
    ok = ok && isWrapper(CurlInterface::CURL_GENERAL) && !isWrapper(CurlInterface::CURL_HTTP_REQUEST) &&
         !isWrapper(CurlInterface::CURL_DETECTION);
    CurlInterface::popCreateCurlWrapperMethod(CurlInterface::CURL_GENERAL);
    ok = ok && !isWrapper(CurlInterface::CURL_GENERAL);
    std::_Exit(ok ? 0 : 1);
  });
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
}

}  // namespace
