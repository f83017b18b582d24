#pragma once
// nsftp::CommandLine: the helper's options, and only these:
//   -r <file>          the host key file (required)
//   -F                 stay in the foreground (the only form there is)
//   -p <ipv4>:<port>   where to listen, and nowhere else (required)
//   -E                 log to standard error instead of syslog
// Anything else (the background form's "-P" among it) is refused.
//
// Thread rule: a value; parse() is stateless.
#include <cstdint>
#include <string>

namespace nsftp {

class CommandLine {
public:
  std::string keyFile;
  // Dotted IPv4 text as given and its port (1 to 65535).
  std::string address;
  std::uint16_t port = 0;
  bool logToStandardError = false;

  // Parses argv[1..argc-1]. False with a one-line reason in `error` for an
  // unknown or repeated option, a missing argument, a missing "-r" or "-p",
  // or a "-p" that is not an IPv4 address with a port.
  static bool parse(int argc, const char* const* argv, CommandLine& out, std::string& error);
};

}  // namespace nsftp
