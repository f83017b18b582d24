// A stand-in of the VNC server helper for the tests of the VNC server
// service. It takes the helper's options ("-listen", "-rfbport", "-clip",
// "-interactive"), reads its standard input line by line (the first line is
// the password, then "clip:" lines and "stop") and behaves as the variable
// NRV_TEST_VNC_MODE says:
//   listen    binds at once, says "listening <address>:<port>" on standard
//             error, ends on "stop" or at the end of its input;
//   late      the same once the file NRV_TEST_VNC_GATE exists (the test
//             makes it when what must come first is done);
//   never     never binds, never says it listens; ends on "stop";
//   exit      ends at once with status 3;
//   stubborn  as listen, but ignores "stop", the end of its input and
//             SIGTERM.
// A port that cannot be bound ends it with status 1, as the real helper.
// Every connection accepted gets the line "RFB test helper\n".
//
// It records in the file NRV_TEST_VNC_RECORD (appending, one line each):
// "pid <n>", "ppid <n>", "arg <argument>" per argument, "in <line>" per
// input line.
#include "HelperRecordFile.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using helper_record::env;
using helper_record::record;

int listenOn(const std::string& address, int port)
{
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv)
{
  helper_record::path() = env("NRV_TEST_VNC_RECORD");
  const std::string mode = env("NRV_TEST_VNC_MODE");
  record("pid " + std::to_string(::getpid()));
  record("ppid " + std::to_string(::getppid()));
  std::string address = "127.0.0.1";
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    record(std::string("arg ") + argv[i]);
    if (std::strcmp(argv[i], "-listen") == 0 && i + 1 < argc) address = argv[i + 1];
    if (std::strcmp(argv[i], "-rfbport") == 0 && i + 1 < argc) port = std::atoi(argv[i + 1]);
  }
  if (mode == "exit") return 3;
  const bool stubborn = mode == "stubborn";
  if (stubborn) ::signal(SIGTERM, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);

  int listener = -1;
  if (mode != "never") {
    if (mode == "late")
      while (::access(env("NRV_TEST_VNC_GATE").c_str(), F_OK) != 0) ::usleep(5000);
    listener = listenOn(address, port);
    if (listener < 0) {
      std::fprintf(stderr, "cannot listen at %s:%d\n", address.c_str(), port);
      return 1;
    }
    std::fprintf(stderr, "listening %s:%d\n", address.c_str(), port);
    std::fflush(stderr);
  }

  std::string pending;
  bool inputOpen = true;
  for (;;) {
    pollfd fds[2] = {{inputOpen ? 0 : -1, POLLIN, 0}, {listener, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents & POLLIN) {
      const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        const char greeting[] = "RFB test helper\n";
        if (::write(client, greeting, sizeof greeting - 1) < 0) {
        }
        ::close(client);
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      char buffer[512];
      const ssize_t got = ::read(0, buffer, sizeof buffer);
      if (got <= 0) {
        if (!stubborn) return 0;
        inputOpen = false;
        continue;
      }
      pending.append(buffer, static_cast<std::size_t>(got));
      std::size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        record("in " + line);
        if (line == "stop" && !stubborn) return 0;
      }
    }
  }
}
