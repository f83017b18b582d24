// A stand-in of the SFTP server helper for the tests of the SFTP server and
// its service. It takes the helper's options ("-r <key file>", "-F",
// "-p <address>:<port>", "-E") and behaves as NRV_TEST_SFTP_MODE says:
//   listen  binds at once and accepts connections (each closed after its
//           peer closed it) until SIGTERM;
//   exit    ends at once with status 3;
//   never   never binds; waits for SIGTERM.
// A port that cannot be bound ends it with status 1.
//
// It records in the file NRV_TEST_SFTP_RECORD (appending, one line each):
// "pid <n>", "ppid <n>", "arg <argument>" per argument, "password <value>"
// of DROPBEAR_PASSWORD (or "nopassword"), and "keymode <octal>" and
// "keybytes <n>" of the key file as it found it.
#include "../vnc_test_helper/HelperRecordFile.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using helper_record::env;
using helper_record::record;

}  // namespace

int main(int argc, char** argv)
{
  helper_record::path() = env("NRV_TEST_SFTP_RECORD");
  const std::string mode = env("NRV_TEST_SFTP_MODE");
  record("pid " + std::to_string(::getpid()));
  record("ppid " + std::to_string(::getppid()));
  std::string keyFile, listen;
  for (int i = 1; i < argc; ++i) {
    record(std::string("arg ") + argv[i]);
    if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc) keyFile = argv[i + 1];
    if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc) listen = argv[i + 1];
  }
  const char* password = std::getenv("DROPBEAR_PASSWORD");
  record(password ? std::string("password ") + password : std::string("nopassword"));
  struct stat info {};
  if (!keyFile.empty() && ::stat(keyFile.c_str(), &info) == 0) {
    char mode8[16];
    std::snprintf(mode8, sizeof mode8, "%o", static_cast<unsigned>(info.st_mode & 07777));
    record(std::string("keymode ") + mode8);
    record("keybytes " + std::to_string(info.st_size));
  }
  if (mode == "exit") return 3;

  if (mode == "listen") {
    const std::size_t colon = listen.rfind(':');
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(std::atoi(listen.c_str() + colon + 1)));
    if (colon == std::string::npos || fd < 0 ||
        ::inet_pton(AF_INET, listen.substr(0, colon).c_str(), &where.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, 8) != 0) {
      std::fprintf(stderr, "cannot listen at %s\n", listen.c_str());
      return 1;
    }
    for (;;) {
      const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // The peer closes first, so that the port is not left waiting in
      // TIME_WAIT for the next helper of the test.
      char byte;
      while (::read(client, &byte, 1) > 0) {
      }
      ::close(client);
    }
  }
  for (;;) ::pause();
}
