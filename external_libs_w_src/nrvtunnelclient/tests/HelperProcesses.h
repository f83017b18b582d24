#pragma once
// The programs the end-to-end tests start as child processes: the local
// service (norvale-service, the tunnel gateway), Debian's tinyproxy, and the
// tunnel program itself. Each goes with its object.
#include "support/ChildProcess.h"
#include "support/TestPki.h"

#include <memory>
#include <string>
#include <vector>

namespace tunneltest {

using nsvc::test::ChildProcess;

// norvale-service on 127.0.0.1: HTTP always, HTTPS too when given a
// certificate. Fails the test (ports 0) when it does not come up.
class LocalService {
public:
  explicit LocalService(const nsvc::test::TestPki* pki = nullptr);
  std::string httpUrl() const { return "http://127.0.0.1:" + std::to_string(httpPort_); }
  std::string httpsUrl() const { return "https://127.0.0.1:" + std::to_string(httpsPort_); }
  int httpPort() const { return httpPort_; }
  int httpsPort() const { return httpsPort_; }

private:
  std::unique_ptr<ChildProcess> child_;
  int httpPort_ = 0;
  int httpsPort_ = 0;
};

// tinyproxy on 127.0.0.1 with Basic authentication, configured by a file of
// the test's own and run in the foreground; its log goes to a file of the
// test's folder.
class TinyProxy {
public:
  static constexpr const char* cProgram = "/usr/bin/tinyproxy";
  static bool available();

  TinyProxy(const std::string& user, const std::string& password);
  int port() const { return port_; }
  // "127.0.0.1:<port>"
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // What tinyproxy has logged so far (a line per request it served).
  std::string logText() const;

private:
  std::unique_ptr<ChildProcess> child_;
  std::string logFile_;
  int port_ = 0;
};

// The logins tried against a TinyProxy that lets in cProxyUser with
// cProxyPassword: the right one goes through, the others are refused.
struct ProxyLogin {
  const char* name;
  const char* user;
  const char* password;
  bool through;
};
inline constexpr const char* cProxyUser = "norvale";
inline constexpr const char* cProxyPassword = "s3cret";
inline constexpr ProxyLogin cProxyLogins[] = {
    {"right", cProxyUser, cProxyPassword, true}, {"wrong", cProxyUser, "other", false}, {"missing", "", "", false}};

// The tunnel program with these option words.
std::vector<std::string> tunnelClientCommand(const std::vector<std::string>& options);
// Waits for the "Listening on 127.0.0.1 <port>" line on the tunnel
// program's standard error; the port, or 0.
int waitForListening(ChildProcess& tunnel);
// The same for a tunnel program that logs to `logFile` (as one must whose
// log would fill the undrained standard error pipe).
int waitForListeningInLog(const std::string& logFile);

}  // namespace tunneltest
