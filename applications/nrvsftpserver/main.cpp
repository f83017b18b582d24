// The SFTP server helper of the client, started from the client's folder as
// "dropbear":
//
//   dropbear -r <host key file> -F -p <ipv4>:<port> [-E]
//
// with the password in the environment entry "DROPBEAR_PASSWORD=". It serves
// SFTP (Debian's sftp-server) to the effective user logging in with that
// password, on that address alone, until SIGTERM or SIGINT. Bad options, an
// unreadable or malformed key file, or a listener that cannot be made end it
// with a message on standard error and exit status 1.
#include "CommandLine.h"
#include "HostKeyFile.h"
#include "Log.h"
#include "LoginCheck.h"
#include "Server.h"

#include <libssh/libssh.h>

#include <cstdio>

int main(int argc, char** argv)
{
  // The password leaves the environment before anything else runs.
  const nsftp::LoginCheck login = nsftp::LoginCheck::takeFromEnvironment();
  const int loginGraceMs = nsftp::Server::takeLoginGraceFromEnvironment();
  nsftp::Server::blockSignals();

  nsftp::CommandLine options;
  std::string error;
  if (!nsftp::CommandLine::parse(argc, argv, options, error)) {
    std::fprintf(stderr, "dropbear: %s\n", error.c_str());
    std::fprintf(stderr, "usage: dropbear -r <host key file> -F -p <ipv4 address>:<port> [-E]\n");
    return 1;
  }
  nsftp::Log::toStandardError(options.logToStandardError);

  nsftp::EvpKey key = nsftp::HostKeyFile::readFile(options.keyFile, error);
  if (!key) {
    std::fprintf(stderr, "dropbear: %s\n", error.c_str());
    return 1;
  }
  nsftp::SshKey sshKey = nsftp::HostKeyFile::toSshKey(key.get(), error);
  key.reset();
  if (!sshKey) {
    std::fprintf(stderr, "dropbear: %s\n", error.c_str());
    return 1;
  }
  if (!login.hasPassword()) nsftp::Log::write("no password given: every login will be refused");

  ssh_init();
  int code = 1;
  {
    nsftp::Server server(options, login, loginGraceMs);
    if (server.listen(std::move(sshKey), error)) {
      code = server.run();
    } else {
      std::fprintf(stderr, "dropbear: %s\n", error.c_str());
    }
  }
  ssh_finalize();
  return code;
}
