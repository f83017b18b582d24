// norvale-service: serves the local stand-ins of the service's servers on
// 127.0.0.1 until it gets SIGINT or SIGTERM. Prints one line per server,
// "http 127.0.0.1:<port>" and "https 127.0.0.1:<port>", once it listens, so
// that scripts can use port 0 and learn the port chosen.
#include "Service.h"
#include "ServiceConfig.h"

#include <boost/program_options.hpp>

#include <signal.h>

#include <cstdlib>
#include <iostream>

namespace po = boost::program_options;

int main(int argc, char** argv)
{
  po::options_description options("norvale-service options");
  int httpPort = 0;
  int httpsPort = 0;
  std::string certificate;
  std::string privateKey;
  options.add_options()
    ("help", "show this help")
    ("http-port", po::value<int>(&httpPort)->default_value(0), "HTTP port on 127.0.0.1 (0: a free one, -1: no HTTP)")
    ("https-port", po::value<int>(&httpsPort)->default_value(0), "HTTPS port on 127.0.0.1 (0: a free one); HTTPS is served when --cert is given")
    ("cert", po::value<std::string>(&certificate), "server certificate chain (PEM)")
    ("key", po::value<std::string>(&privateKey), "private key of the certificate (PEM)");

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
  if (httpPort < -1 || httpPort > 65535 || httpsPort < 0 || httpsPort > 65535) {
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
  if (httpPort == -1 && certificate.empty()) {
    std::cerr << "norvale-service: nothing to serve\n";
    return 2;
  }

  nsvc::ServiceConfig config;
  config.httpPort.reset();
  if (httpPort >= 0)
    config.httpPort = static_cast<std::uint16_t>(httpPort);
  if (!certificate.empty()) {
    config.httpsPort = static_cast<std::uint16_t>(httpsPort);
    config.certificateFile = certificate;
    config.privateKeyFile = privateKey;
  }

  // The signals are waited for on this thread; the service's thread must
  // not take them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  nsvc::Service service(config);
  try {
    service.start();
  } catch (const std::exception& failure) {
    std::cerr << "norvale-service: " << failure.what() << "\n";
    return 1;
  }
  if (service.httpPort())
    std::cout << "http 127.0.0.1:" << service.httpPort() << "\n";
  if (service.httpsPort())
    std::cout << "https 127.0.0.1:" << service.httpsPort() << "\n";
  std::cout.flush();

  int signal = 0;
  sigwait(&stopSignals, &signal);
  service.stop();
  return 0;
}
