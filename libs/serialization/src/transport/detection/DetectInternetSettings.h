#pragma once
// sl::DetectInternetSettings: the production detection behind
// sl::DetectionInterface. Given a route to the server (the modes that may be
// used and what is known about the proxy) it finds the route that works:
// first the server's relay over plain TCP, then HTTPS and HTTP without a
// proxy, last HTTPS and HTTP through the configured proxy or the one of the
// system settings, learning the proxy's authentication scheme on the way.
// It returns the working route with exactly one mode and NoError, or a route
// whose mLastError says why none was found.
//
// Sockets, libcurl and the system's proxy settings are reached only through
// the wrappers the constructor takes from their creator stacks, so tests put
// fakes in their place. Every log line goes out at LogProfile with
// "[DetectionLog]"; no proxy password is ever logged.
//
// Threads: detect and everything it calls run on the caller's thread (the
// connection settings manager's worker) and block it while the probes run;
// cancel may come from any thread and takes effect between the phases. Name
// resolution runs on the thread pool. The probe waits and the relay's answer
// token are process-wide settings, set before detections run.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "presentation/EnumerationNames.h"
#include "transport/ConnectionModi.h"
#include "transport/ProxyProperty.h"
#include "transport/detection/DetectionInterface.h"

#include <atomic>
#include <cstddef>
#include <string>

struct curl_slist;

namespace sl {

class CurlInterface;
class OsSpecificDetectInternetSettingsInterface;
class Route;
class SocketInterface;
class Url;

class DetectInternetSettings : public hx::delegate::CallBack, public DetectionInterface {
public:
  // How long the probes wait; tests shorten them.
  struct Timings {
    long relayConnectMs = 800;    // until the relay's socket is writable
    long relayReceiveMs = 1200;   // one wait for the relay's answer
    long relayAnswerMs = 6000;    // the whole answer, however it trickles in
    long namePolls = 100;         // polls of a name resolution ...
    long namePollMs = 50;         // ... this far apart
    long requestTimeoutMs = 10000;  // one HTTP probe request in all
    long connectTimeoutMs = 4000;   // its connection
  };
  // The most of a relay's answer that is read; a relay that sends more
  // without the expected answer is refused.
  static constexpr std::size_t cMaxRelayAnswerBytes = 4096;
  // The relay's answer token unless setRelayAnswerToken says otherwise.
  static constexpr const char cDefaultRelayAnswerToken[] = "NRVLY";

  static void setTimings(const Timings& timings);
  static Timings timings();
  // The five characters the relay's answer must contain besides "OK"; any
  // other length is refused (false, nothing changed).
  static bool setRelayAnswerToken(const std::string& token);
  static std::string relayAnswerToken();

  // Held through SmartPtr only: name resolution keeps the object alive from
  // the thread pool. Creates the curl wrapper (type 4), the socket wrapper and the system
  // source from their stacks, in that order.
  DetectInternetSettings();
  ~DetectInternetSettings() override;

  // The production creator of the detection registry.
  static DetectionInterface::Pointer create();

  Route detect(const Route& route) override;
  void cancel() override;
  // Puts the server's IPv4 address in place of its name when the route uses
  // no HTTP or proxy mode; otherwise, or when the name does not resolve,
  // leaves the route unchanged.
  void checkRoute(Route& route) override;

  // The phases and steps of detect, each on the caller's thread.
  Route getCancelledRoute(const Route& route);
  bool checkInternetConnectionState();
  Route tryDirectDirectionMode(Route& route);
  Route tryAllDirectDirectionModi(Route& route);
  Route tryAllIndirectDirectionModi(Route& route);
  bool findProxy(const std::string& server, ProxyProperty& proxy);
  // The dotted IPv4 address of `name` into `address`; false when there is
  // none within the name wait.
  bool resolveDNSName(const std::string& name, std::string& address);
  static bool isInvalidProtocol(URL_SCHEME scheme);
  static bool doesSupportAuthType(AUTH_TYPE type);

  // The relay probe: true when the relay of the route's server answers; then
  // `address` holds the relay's IPv4 address.
  bool checkForDirectConnection(const Route& route, std::string& address);
  // The HTTP probes: HTTPS, then HTTP POST, then HTTP GET, as `modes`
  // allows; on NoError `modes` holds the one mode that worked.
  hx::ErrorID checkForHTTPConnection(const Url& server, ProxyProperty& proxy, CONNECTION_MODI& modes);
  hx::ErrorID checkHTTPConnectionMode(const std::string& url, ProxyProperty& proxy, CONNECTION_MODI mode,
                                      const std::string& expected);
  hx::ErrorID prepareAndStartCurlRequest(const std::string& url, ProxyProperty& proxy, CONNECTION_MODI mode,
                                         bool authenticate, const std::string& user, const std::string& password,
                                         const std::string& expected);
  void setSpecialCurlOptions(const std::string& url, const ProxyProperty& proxy, CONNECTION_MODI mode);
  curl_slist* setDefaultCurlOptions(curl_slist* headers, bool ignoreServerCertificate);
  hx::ErrorID doCurlRequest(const std::string& expected, ProxyProperty& proxy);

  // libcurl's body and header callbacks; `self` is the detection.
  static std::size_t write_data(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t write_header(char* data, std::size_t size, std::size_t count, void* self);
  static void setProxyAuthType(ProxyProperty& proxy, long offered);

  // What the current request's headers told about the proxy, and its body.
  const std::string& proxyInfo() const { return mProxyInfo; }
  const std::string& responseBody() const { return mResponseBody; }

private:
  struct myIPstruct;
  void hostNameResolver(const std::string& name, const hx::smart_ptr::SmartPtr<myIPstruct>& record);

  std::string mProxyInfo;
  std::atomic<bool> mCancelled{false};
  hx::smart_ptr::SmartPtr<CurlInterface> mCurl;
  hx::smart_ptr::SmartPtr<SocketInterface> mSocket;
  hx::smart_ptr::SmartPtr<OsSpecificDetectInternetSettingsInterface> mOsSpecific;
  std::string mResponseBody;
  // Whether the request that runs sends proxy credentials: a proxy then
  // refuses wrong ones with 401 as well as 407.
  bool mSentProxyLogin = false;
};

// The first code that is not NoError stays; a candidate other than the codes
// a caller acts on (sl_DisconnectByUser, sl_NotConnectedToInternet,
// sl_WrongProxyCredentials, hx_UserCanceldAction) becomes
// sl_UnknownNetworkProperties.
hx::ErrorID evualateError(hx::ErrorID current, hx::ErrorID candidate);

}  // namespace sl
