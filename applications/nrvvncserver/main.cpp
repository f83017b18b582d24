// The VNC server helper of the client, started by the VNC server service
// through watchrun:
//
//   nrvvncserver [-listen <ipv4>] -rfbport <port> [-clip <w> <h> <x> <y>] [-interactive]
//
// The password is the first line of standard input; "clip:WxH+X+Y" lines
// and "stop" follow. It serves DISPLAY with VNC authentication on that
// address and port alone and, once listening, writes one line
// "listening <address>:<port>" to standard error. Bad options or a missing
// password end it with a message and exit status 1.
#include "app/Helper.h"
#include "control/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// A password line longer than this is refused rather than read on and on.
constexpr std::size_t kMaxPasswordLine = 1024;

// Reads the first line of standard input byte by byte, so that what follows
// stays in the pipe for the command reader. False at the end of input
// before a line feed or for an overlong line.
bool readPasswordLine(std::string& password)
{
  password.clear();
  for (;;) {
    char c = 0;
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (c == '\n') break;
    if (password.size() >= kMaxPasswordLine) return false;
    password.push_back(c);
  }
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return true;
}

}  // namespace

int main(int argc, char** argv)
{
  nvnc::CommandLine options;
  std::string error;
  if (!nvnc::CommandLine::parse(argc, argv, options, error)) {
    std::fprintf(stderr, "nrvvncserver: %s\n", error.c_str());
    std::fprintf(stderr,
                 "usage: nrvvncserver [-listen <ipv4>] -rfbport <port> [-clip <w> <h> <x> <y>] [-interactive]"
                 " (password on the first line of standard input)\n");
    return nvnc::kExitError;
  }
  std::string password;
  if (!readPasswordLine(password) || password.empty()) {
    std::fprintf(stderr, "nrvvncserver: no password on the first line of standard input\n");
    return nvnc::kExitError;
  }
  nvnc::Helper helper(options, std::move(password));
  return helper.run();
}
