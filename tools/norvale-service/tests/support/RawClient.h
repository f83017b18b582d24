#pragma once
// A client of plain sockets for tests that misbehave byte by byte or send
// more than a server takes, optionally as another account of the machine:
// its socket is made under that uid (the thread's file-system uid for the
// one call), which is how the system tells whose a socket is. Tests run as
// root, which that needs.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace nsvc::test {

// A socket connected to 127.0.0.1:port, owned by `account` when given, with
// a send buffer of `sendBuffer` bytes when given (a client whose request is
// still on its way); -1 when the connect fails.
int connectRaw(std::uint16_t port, std::optional<uid_t> account = std::nullopt, int sendBuffer = 0);

struct RawExchange {
  std::string answer;     // every byte that came until the end, a reset or the time-out
  std::size_t sent = 0;   // bytes of the request the server took
  bool reset = false;     // a send or read met a reset (or a closed pipe)
  bool ended = false;     // the server ended the connection in order
};

// Sends `bytes` on `fd` while reading what comes, until the server has ended
// the connection and every byte is sent (or a reset stops the sending), or
// `timeout` passes; closes `fd`.
RawExchange exchangeRaw(int fd, const std::string& bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// The same for one request on a connection kept open: stops once one whole
// answer (its head and a body of its Content-Length) has come; `fd` stays.
RawExchange askRaw(int fd, const std::string& bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace nsvc::test
