#pragma once
// The "socks5" listener: a SOCKS5 front (RFC 1928, CONNECT only) for the far
// end of `ssh -D`, through which the client reaches the server's services.
//
// Methods: 0x00, or 0x02 with an RFC 1929 login. Without a login set, any
// user name and password go and 0x00 is preferred; with a login set only
// 0x02 is taken and a wrong login gets status 1 and the close. In ssh mode
// only 0x00 is taken, and a greeting without it is closed at once; other
// greetings without an acceptable method get 0xFF and the close.
//
// Destinations: IPv4 addresses, the names "127.0.0.1" and "localhost", and
// the names mapped to listeners of ours (no name is ever looked up). 127.0.0.1:8080 and 127.0.0.1:8123 lead to the
// service's web and rpc listeners, other loopback destinations (but the
// control listener) are connected as given; anything else gets 0x02, IPv6
// 0x08, BIND and UDP ASSOCIATE 0x07. A destination can be scripted to be
// refused with a chosen code. The reply is the 10-byte IPv4 form.
//
// Every session is recorded: methods offered and chosen, user name, whether
// a password came (never the password itself), destination asked and used,
// reply, bytes each way. The greeting, login and request must come within
// kHandshakeTimeout; at most kMaxSessions sessions run at once.
//
// Runs on the network thread of its io_context (listen, close there); the
// settings and the records may be used from any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace nsvc {

struct Socks5Record {
  std::uint64_t number = 0;
  std::vector<std::uint8_t> methodsOffered;
  int methodChosen = -1;  // -1: none yet
  std::string user;
  bool passwordGiven = false;
  std::string destinationAsked;  // "host:port" as sent
  std::string destinationUsed;   // "127.0.0.1:port", empty when not connected
  int reply = -1;                // the reply code sent, -1: none
  std::uint64_t bytesUp = 0;     // client to destination
  std::uint64_t bytesDown = 0;   // destination to client
};

class Socks5Front {
public:
  static constexpr std::chrono::seconds kHandshakeTimeout{10};
  static constexpr std::size_t kMaxSessions = 256;
  static constexpr std::size_t kMaxRecords = 10'000;  // the oldest go first

  explicit Socks5Front(boost::asio::io_context& io);
  ~Socks5Front();
  Socks5Front(const Socks5Front&) = delete;
  Socks5Front& operator=(const Socks5Front&) = delete;

  // Where the well-known destinations lead, and which port is never
  // connected (the control listener's); 0 for none.
  void setPorts(std::uint16_t webPort, std::uint16_t rpcPort, std::uint16_t controlPort);
  // The domain name `name` (any case), and every name below it, leads to
  // our listener on `tlsPort` when port 443 is asked (and `tlsPort` is not
  // 0), else to `port`, whatever other port is asked. Before listen.
  void mapName(std::string name, std::uint16_t port, std::uint16_t tlsPort = 0);
  // Binds 127.0.0.1:port (0: a free one); throws boost::system::system_error.
  std::uint16_t listen(std::uint16_t port);
  void close();

  // Requires this login (both empty: any login, or none, goes).
  void setLogin(std::string user, std::string password);
  void setSshMode(bool on);
  // Refuses "host:port" (as asked, after "localhost" is read as
  // 127.0.0.1) with `code` (1 to 8); code 0 lifts it.
  void refuse(const std::string& destination, std::uint8_t code);
  std::vector<Socks5Record> records() const;

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace nsvc
