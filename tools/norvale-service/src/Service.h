#pragma once
// The local service program in one object: the servers of the ServiceConfig
// on 127.0.0.1, run on a network thread of their own. Tests run it
// in-process; the norvale-service executable runs it from its command line.
//
// start, stop and the destructor are called from one owning thread; the
// port getters may be called from any thread after start returned.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace nsvc {

struct ServiceConfig;

class Service {
public:
  explicit Service(const ServiceConfig& config);
  ~Service();  // stops
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds the configured ports and starts serving. Throws std::runtime_error
  // (with the reason) when a port cannot be bound, the TLS certificate or
  // key cannot be loaded, the bind address is outside 127.0.0.0/8, the relay
  // token is not five characters, a destination mapping is refused, the
  // signing key cannot be read or the fixture folder is none;
  // nothing is served then. Called once.
  void start();

  // Stops serving: closes the listeners, every client connection and every
  // tunnel, and joins the network thread. Safe to call more than once.
  void stop();

  // The bound ports; 0 for a server that is not configured.
  std::uint16_t httpPort() const;
  std::uint16_t httpsPort() const;
  std::uint16_t rpcPort() const;
  std::uint16_t webPort() const;
  std::uint16_t socks5Port() const;
  std::uint16_t controlPort() const;
  std::uint16_t relayPort() const;
  std::uint16_t s3Port() const;
  std::uint16_t s3HttpsPort() const;

  // Carries out one control command (control/ControlCommand.h lists them)
  // and returns its one-line JSON answer. Any thread after start; not on
  // the service's own network thread.
  std::string command(std::string_view line);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nsvc
