// norvale-service: serves the local stand-ins of the service's servers on
// 127.0.0.1. Prints one line per listener once it listens ("http
// 127.0.0.1:<port>", then "https", "rpc", "web", "socks5", "relay", "s3",
// "s3s", "control"; http, https and relay on the --bind-address), so that scripts
// can use port 0 and learn the port chosen.
//
// It ends on SIGINT or SIGTERM, when its parent ends, after --life-limit
// seconds, and with --exit-on-stdin-close when its standard input ends.
#include "Service.h"
#include "ServiceConfig.h"

#include <boost/program_options.hpp>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace po = boost::program_options;

namespace {

// How often the main thread looks at its parent and the life limit.
constexpr std::chrono::milliseconds kWatchInterval{200};

// -1: no such listener; else the port (0: a free one).
std::optional<std::uint16_t> portOption(int value)
{
  if (value < 0)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

int main(int argc, char** argv)
{
  const pid_t parent = getppid();
  // Ends with the parent, so that a test or `make run` killed leaves none behind.
  prctl(PR_SET_PDEATHSIG, SIGTERM);

  po::options_description options("norvale-service options");
  int httpPort = 0, httpsPort = 0, rpcPort = 0, webPort = 0, socks5Port = 0, controlPort = 0;
  std::string certificate;
  std::string privateKey;
  nsvc::ServiceConfig config;
  std::size_t maxConnections = config.http.maxConnections;
  long requestTimeoutMs = static_cast<long>(config.http.requestTimeout.count());
  std::size_t tunnelsPerClient = config.tunnel.maxTunnelsPerClient;
  std::size_t maxMessageBytes = config.rpc.maxMessageBytes;
  long lifeLimit = 0;
  int relayPort = 0;
  long relayBoundMs = static_cast<long>(config.relayBound.count());
  std::vector<std::string> mappings;
  std::vector<std::string> avatarHosts;
  int s3Port = 0, s3HttpsPort = 0;
  std::string s3SecretFile;
  long s3MaxObjectBytes = static_cast<long>(config.s3.maxObjectBytes);
  options.add_options()
    ("help", "show this help")
    ("http-port", po::value<int>(&httpPort)->default_value(0), "HTTP port of the tunnel gateway on 127.0.0.1 (0: a free one, -1: none)")
    ("https-port", po::value<int>(&httpsPort)->default_value(0), "HTTPS port on 127.0.0.1 (0: a free one); HTTPS is served when --cert is given")
    ("cert", po::value<std::string>(&certificate), "server certificate chain (PEM)")
    ("key", po::value<std::string>(&privateKey), "private key of the certificate (PEM)")
    ("rpc-port", po::value<int>(&rpcPort)->default_value(0), "JSON-RPC port (0: a free one, -1: none)")
    ("web-port", po::value<int>(&webPort)->default_value(0), "web documents port (0: a free one, -1: none)")
    ("socks5-port", po::value<int>(&socks5Port)->default_value(0), "SOCKS5 front port (0: a free one, -1: none)")
    ("control-port", po::value<int>(&controlPort)->default_value(0), "control port (0: a free one, -1: none)")
    ("socks5-ssh-mode", "the SOCKS5 front takes only method 0x00, as ssh -D does")
    ("max-connections", po::value<std::size_t>(&maxConnections), "HTTP(S) connections open at once")
    ("request-timeout-ms", po::value<long>(&requestTimeoutMs), "deadline of one HTTP request's header and body")
    ("max-tunnels-per-client", po::value<std::size_t>(&tunnelsPerClient), "tunnels one client (an account of this machine) may hold over all its connections")
    ("max-message-bytes", po::value<std::size_t>(&maxMessageBytes), "longest JSON-RPC text")
    ("auth-fixture", po::value<std::string>(&config.authFixtureFile), "companies and supporters the log-in knows (JSON file)")
    ("bind-address", po::value<std::string>(&config.bindAddress)->default_value(config.bindAddress), "address of the HTTP, HTTPS and relay listeners, inside 127.0.0.0/8")
    ("relay-port", po::value<int>(&relayPort)->default_value(0), "relay port (0: a free one, -1: none)")
    ("relay-token", po::value<std::string>(&config.relayToken)->default_value(config.relayToken), "the relay's five-character answer token")
    ("relay-bound-ms", po::value<long>(&relayBoundMs), "longest life of a relay connection")
    ("map-destination", po::value<std::vector<std::string>>(&mappings)->composing(), "FROM=TO: the gateway connects TO when FROM is asked (host:port on loopback; repeatable)")
    ("fixture-folder", po::value<std::string>(&config.fixtureFolder), "folder of the files, pages and pictures the web server serves")
    ("signing-key", po::value<std::string>(&config.signingKeyFile), "Ed25519 private key (PEM) that signs the .sig beside each file")
    ("avatar-host", po::value<std::vector<std::string>>(&avatarHosts)->composing(), "a name of the avatar service and the default pictures, which the HTTP(S) listeners answer to and the SOCKS5 front leads to them (repeatable; default avatar.nsvc.test)")
    ("s3-port", po::value<int>(&s3Port)->default_value(0), "S3 storage port (0: a free one, -1: none)")
    ("s3-https-port", po::value<int>(&s3HttpsPort)->default_value(0), "S3 storage HTTPS port (0: a free one, -1: none); served when --cert is given")
    ("s3-host", po::value<std::string>(&config.s3.host)->default_value(config.s3.host), "endpoint host of the signed URLs; the bucket's host is <bucket>.<host>")
    ("s3-bucket", po::value<std::string>(&config.s3.bucket)->default_value(config.s3.bucket), "the one bucket")
    ("s3-region", po::value<std::string>(&config.s3.region)->default_value(config.s3.region), "region of the credential scope")
    ("s3-access-key", po::value<std::string>(&config.s3.accessKey), "access key of the one credential")
    ("s3-secret-file", po::value<std::string>(&s3SecretFile), "file holding the credential's secret (its first line)")
    ("s3-url-scheme", po::value<std::string>(&config.s3.urlScheme)->default_value(config.s3.urlScheme), "scheme of the signed URLs (http or https)")
    ("s3-max-object-bytes", po::value<long>(&s3MaxObjectBytes), "largest object an upload may store")
    ("exit-on-stdin-close", "end when the standard input ends")
    ("life-limit", po::value<long>(&lifeLimit)->default_value(0), "end after this many seconds (0: no limit)");

  po::variables_map values;
  try {
    po::store(po::parse_command_line(argc, argv, options), values);
    po::notify(values);
  } catch (const po::error& failure) {
    std::cerr << "norvale-service: " << failure.what() << "\n" << options;
    return 2;
  }
  if (values.count("help")) {
    std::cout << options;
    return 0;
  }
  for (const int port : {httpPort, rpcPort, webPort, socks5Port, controlPort, relayPort, s3Port, s3HttpsPort}) {
    if (port < -1 || port > 65535) {
      std::cerr << "norvale-service: ports are 0 to 65535, or -1 for none\n";
      return 2;
    }
  }
  if (httpsPort < 0 || httpsPort > 65535) {
    std::cerr << "norvale-service: ports are 0 to 65535\n";
    return 2;
  }
  if (certificate.empty() && !values["https-port"].defaulted()) {
    std::cerr << "norvale-service: --https-port needs --cert and --key\n";
    return 2;
  }
  if (certificate.empty() != privateKey.empty()) {
    std::cerr << "norvale-service: --cert and --key go together\n";
    return 2;
  }
  if (httpPort == -1 && certificate.empty() && rpcPort == -1 && webPort == -1 && socks5Port == -1) {
    std::cerr << "norvale-service: nothing to serve\n";
    return 2;
  }
  if (maxConnections == 0 || requestTimeoutMs <= 0 || tunnelsPerClient == 0 || maxMessageBytes == 0 ||
      lifeLimit < 0 || relayBoundMs <= 0) {
    std::cerr << "norvale-service: bounds and time-outs must be positive\n";
    return 2;
  }

  if (config.s3.urlScheme != "http" && config.s3.urlScheme != "https") {
    std::cerr << "norvale-service: --s3-url-scheme is http or https\n";
    return 2;
  }
  if (s3MaxObjectBytes <= 0) {
    std::cerr << "norvale-service: bounds and time-outs must be positive\n";
    return 2;
  }
  config.s3.maxObjectBytes = static_cast<std::size_t>(s3MaxObjectBytes);
  // The secret comes in a file, so that it shows in no process list.
  if (!s3SecretFile.empty()) {
    std::ifstream in(s3SecretFile);
    if (!std::getline(in, config.s3.secret) || config.s3.secret.empty()) {
      std::cerr << "norvale-service: cannot read a secret from " << s3SecretFile << "\n";
      return 2;
    }
  }
  config.s3Port = portOption(s3Port);
  config.httpPort = portOption(httpPort);
  if (!certificate.empty()) {
    config.httpsPort = static_cast<std::uint16_t>(httpsPort);
    config.certificateFile = certificate;
    config.privateKeyFile = privateKey;
    config.s3HttpsPort = portOption(s3HttpsPort);
  }
  config.rpcPort = portOption(rpcPort);
  config.webPort = portOption(webPort);
  config.socks5Port = portOption(socks5Port);
  config.controlPort = portOption(controlPort);
  config.socks5SshMode = values.count("socks5-ssh-mode") > 0;
  config.http.maxConnections = maxConnections;
  config.http.requestTimeout = std::chrono::milliseconds(requestTimeoutMs);
  config.tunnel.maxTunnelsPerClient = tunnelsPerClient;
  config.rpc.maxMessageBytes = maxMessageBytes;
  config.relayPort = portOption(relayPort);
  config.relayBound = std::chrono::milliseconds(relayBoundMs);
  for (const auto& name : avatarHosts) {
    if (name.empty() || name.find_first_of(" \t\r\n:/") != std::string::npos) {
      std::cerr << "norvale-service: --avatar-host takes a host name\n";
      return 2;
    }
  }
  if (!avatarHosts.empty())
    config.avatarHosts = avatarHosts;
  for (const auto& mapping : mappings) {
    const auto equals = mapping.find('=');
    if (equals == std::string::npos) {
      std::cerr << "norvale-service: --map-destination takes FROM=TO\n";
      return 2;
    }
    config.destinationMap.emplace_back(mapping.substr(0, equals), mapping.substr(equals + 1));
  }

  // The signals are waited for on this thread; the service's threads must
  // not take them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  if (getppid() != parent)
    return 0;  // the parent ended before the death signal was armed

  nsvc::Service service(config);
  try {
    service.start();
  } catch (const std::exception& failure) {
    std::cerr << "norvale-service: " << failure.what() << "\n";
    return 1;
  }
  const std::pair<const char*, std::uint16_t> listeners[] = {
    {"http", service.httpPort()},     {"https", service.httpsPort()},   {"rpc", service.rpcPort()},
    {"web", service.webPort()},       {"socks5", service.socks5Port()}, {"relay", service.relayPort()},
    {"s3", service.s3Port()},         {"s3s", service.s3HttpsPort()},   {"control", service.controlPort()},
  };
  for (const auto& [name, port] : listeners) {
    const bool onBindAddress = name == std::string_view("http") || name == std::string_view("https") ||
                               name == std::string_view("relay");
    if (port)
      std::cout << name << " " << (onBindAddress ? config.bindAddress : "127.0.0.1") << ":" << port << "\n";
  }
  std::cout.flush();

  if (values.count("exit-on-stdin-close")) {
    std::thread([] {
      char buffer[256];
      while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
      }
      kill(getpid(), SIGTERM);
    }).detach();
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(lifeLimit);
  const timespec slice{0, static_cast<long>(std::chrono::nanoseconds(kWatchInterval).count())};
  for (;;) {
    if (sigtimedwait(&stopSignals, nullptr, &slice) > 0)
      break;
    if (getppid() != parent)
      break;
    if (lifeLimit > 0 && std::chrono::steady_clock::now() >= deadline) {
      std::cerr << "norvale-service: the life limit has passed\n";
      break;
    }
  }
  service.stop();
  return 0;
}
