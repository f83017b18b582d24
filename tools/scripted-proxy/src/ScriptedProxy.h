#pragma once
// The scripted proxy: a customer's HTTP proxy as the client's detection and
// tunnel meet it, on 127.0.0.1 only. It forwards CONNECT requests and
// absolute-URI requests (GET and POST, HTTP/1.0 and 1.1) to loopback
// destinations; any other destination gets 403, another method 405, a
// request that is neither 400, an unreachable destination 502.
//
// Authentication is chosen at start: none, or Basic with one user and
// password; a missing or wrong login gets 407 with one "Proxy-Authenticate"
// line per configured challenge, in the given order. NTLM, Negotiate and
// Digest are offered but never completed (always 407 again). The optional
// "Via" and "Proxy-Agent" fields go on every answer, the 407 and the
// CONNECT answer included. In intercepting mode it speaks TLS itself after
// answering CONNECT, with a certificate of its own, and TLS to the
// destination (unverified: a loopback server of the test).
//
// Every request is logged: method, target, scheme and user of its
// Proxy-Authorization, outcome; never a password.
//
// Bounds: ProxyLimits (connections, header and body sizes, time of a
// request, idle time of a tunnel). start, stop and the destructor are
// called from one owning thread; port, log and idleTime from any thread.
#include "ProxyAuth.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nsvc::proxy {

struct ProxyLimits {
  std::size_t maxConnections = 64;  // further clients are closed at once
  std::size_t maxHeaderBytes = 8 * 1024;
  std::size_t maxBodyBytes = 1024 * 1024;  // of a request, and of a forwarded answer
  std::chrono::milliseconds requestTimeout{10'000};  // a request's head and body, a forwarded answer
  std::chrono::milliseconds connectTimeout{5'000};   // to the destination, TLS handshakes included
  std::chrono::milliseconds tunnelIdle{30'000};      // a tunnel without bytes either way is closed
};

struct ProxyConfig {
  std::uint16_t port = 0;  // on 127.0.0.1; 0 picks a free one
  // Basic login; an empty user takes none. With a login and no challenges
  // the 407 offers Basic.
  std::string user;
  std::string password;
  // Offered with every 407; with no login and no challenges the proxy asks
  // for no authentication at all.
  std::vector<Challenge> challenges;
  std::string via;         // value of "Via" on every answer; empty: none
  std::string proxyAgent;  // value of "Proxy-Agent" on every answer; empty: none
  // Both set: intercepting mode with this certificate chain and key (PEM).
  std::string interceptCertificateFile;
  std::string interceptKeyFile;
  ProxyLimits limits;
};

struct ProxyLogEntry {
  std::string method;
  std::string target;
  std::string authScheme;  // of the Proxy-Authorization, "" when none came
  std::string user;        // Basic only
  std::string outcome;     // the status sent and what happened, e.g. "407", "200 tunnel"
};

class ScriptedProxy {
public:
  static constexpr std::size_t kMaxLogEntries = 10'000;  // the oldest go first

  explicit ScriptedProxy(ProxyConfig config);
  ~ScriptedProxy();  // stops
  ScriptedProxy(const ScriptedProxy&) = delete;
  ScriptedProxy& operator=(const ScriptedProxy&) = delete;

  // Binds 127.0.0.1 and starts serving on a thread of its own. Throws
  // std::runtime_error when the port cannot be bound or the intercepting
  // certificate cannot be loaded. Called once.
  void start();
  // Closes the listener and every connection; joins the thread. Safe to
  // call more than once.
  void stop();

  std::uint16_t port() const;
  std::vector<ProxyLogEntry> log() const;
  // How long no connection has been open (zero while one is).
  std::chrono::steady_clock::duration idleTime() const;

  struct Impl;  // opaque: the connections of the source file share it

private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace nsvc::proxy
