#pragma once
// nvnc::CommandLine: the helper's options, and only these:
//   -listen <ipv4>        the address to listen on (default 127.0.0.1)
//   -rfbport <port>       the TCP port, 1 to 65535 (required)
//   -clip <w> <h> <x> <y> the served area (default: the whole screen)
//   -interactive          accept keyboard and pointer input; without it the
//                         screen is only shown
// The password never comes as an option: "-passwd" is refused, so that it
// does not show in the process list; it is the first line of standard input.
//
// Thread rule: a value; parse() is stateless.
#include "control/Geometry.h"

#include <cstdint>
#include <string>

namespace nvnc {

class CommandLine {
public:
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;
  Rect clip;
  bool interactive = false;

  // Parses argv[1..argc-1]. False with a one-line reason in `error` for an
  // unknown or repeated option, a missing or malformed value, a missing
  // "-rfbport" or an address that is not dotted IPv4.
  static bool parse(int argc, const char* const* argv, CommandLine& out, std::string& error);
};

// A decimal integer in [min, max] filling all of `text`; false otherwise.
bool parseInteger(const std::string& text, long long min, long long max, long long& out);

}  // namespace nvnc
