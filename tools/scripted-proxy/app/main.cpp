// scripted-proxy: serves the scripted HTTP proxy on 127.0.0.1 and prints
// "proxy 127.0.0.1:<port>" once it listens, then one line per request of
// its log ("request <method> <target> auth=<scheme> user=<user>
// outcome=<outcome>"). The Basic password is read from a file, never from
// the command line.
//
// It ends on SIGINT or SIGTERM, when its parent ends, and after
// --idle-limit seconds without any connection.
#include "ScriptedProxy.h"

#include <boost/program_options.hpp>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace po = boost::program_options;

namespace {
// How often the main thread looks at its parent, the idle time and the log.
constexpr std::chrono::milliseconds kWatchInterval{100};
}  // namespace

int main(int argc, char** argv)
{
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);

  nsvc::proxy::ProxyConfig config;
  int port = 0;
  long idleLimit = 60;
  std::string passwordFile;
  std::vector<std::string> challenges;
  po::options_description options("scripted-proxy options");
  options.add_options()
    ("help", "show this help")
    ("port", po::value<int>(&port)->default_value(0), "port on 127.0.0.1 (0: a free one)")
    ("basic-user", po::value<std::string>(&config.user), "take Basic authentication with this user")
    ("basic-password-file", po::value<std::string>(&passwordFile), "file whose first line is the Basic password")
    ("challenge", po::value<std::vector<std::string>>(&challenges)->composing(),
     "offered with every 407, in the given order: Basic, NTLM, Negotiate, Digest or none (repeatable)")
    ("via", po::value<std::string>(&config.via), "value of a Via field on every answer")
    ("proxy-agent", po::value<std::string>(&config.proxyAgent), "value of a Proxy-Agent field on every answer")
    ("intercept-cert", po::value<std::string>(&config.interceptCertificateFile), "intercept TLS after CONNECT with this certificate chain (PEM)")
    ("intercept-key", po::value<std::string>(&config.interceptKeyFile), "private key of the intercepting certificate (PEM)")
    ("idle-limit", po::value<long>(&idleLimit)->default_value(idleLimit), "end after this many seconds without a connection");
  po::variables_map values;
  try {
    po::store(po::parse_command_line(argc, argv, options), values);
    po::notify(values);
  } catch (const std::exception& failure) {
    std::cerr << "scripted-proxy: " << failure.what() << "\n" << options;
    return 2;
  }
  if (values.count("help")) {
    std::cout << options;
    return 0;
  }
  if (port < 0 || port > 65535 || idleLimit <= 0) {
    std::cerr << "scripted-proxy: the port is 0 to 65535 and the idle limit positive\n";
    return 2;
  }
  config.port = static_cast<std::uint16_t>(port);
  if (config.user.empty() != passwordFile.empty()) {
    std::cerr << "scripted-proxy: --basic-user and --basic-password-file go together\n";
    return 2;
  }
  if (!passwordFile.empty()) {
    std::ifstream file(passwordFile);
    if (!file || !std::getline(file, config.password)) {
      std::cerr << "scripted-proxy: cannot read the password file\n";
      return 2;
    }
  }
  for (const auto& name : challenges) {
    const auto challenge = nsvc::proxy::challengeOf(name);
    if (!challenge) {
      std::cerr << "scripted-proxy: unknown challenge " << name << "\n";
      return 2;
    }
    config.challenges.push_back(*challenge);
  }
  if (config.interceptCertificateFile.empty() != config.interceptKeyFile.empty()) {
    std::cerr << "scripted-proxy: --intercept-cert and --intercept-key go together\n";
    return 2;
  }

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  if (getppid() != parent)
    return 0;

  nsvc::proxy::ScriptedProxy proxy(config);
  try {
    proxy.start();
  } catch (const std::exception& failure) {
    std::cerr << "scripted-proxy: " << failure.what() << "\n";
    return 1;
  }
  std::cout << "proxy 127.0.0.1:" << proxy.port() << std::endl;

  std::size_t printed = 0;
  const auto printLog = [&] {
    const auto entries = proxy.log();
    // The log keeps its newest entries; count from what is still there.
    for (std::size_t i = std::min(printed, entries.size()); i < entries.size(); ++i) {
      const auto& entry = entries[i];
      std::cout << "request " << entry.method << " " << entry.target << " auth=" << entry.authScheme
                << " user=" << entry.user << " outcome=" << entry.outcome << "\n";
    }
    printed = entries.size();
    std::cout.flush();
  };
  const timespec slice{0, static_cast<long>(std::chrono::nanoseconds(kWatchInterval).count())};
  for (;;) {
    if (sigtimedwait(&stopSignals, nullptr, &slice) > 0)
      break;
    printLog();
    if (getppid() != parent)
      break;
    if (proxy.idleTime() >= std::chrono::seconds(idleLimit)) {
      std::cerr << "scripted-proxy: idle for " << idleLimit << " s, ending\n";
      break;
    }
  }
  proxy.stop();
  printLog();
  return 0;
}
