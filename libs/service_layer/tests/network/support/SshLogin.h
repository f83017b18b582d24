#pragma once
// The server connection's way to the test binary's sshd: the process
// without proxy variables (ssh would take them), the client key file that
// only its owner reads, and the server URL of the sshd's port with its
// user and host key.
#include "SshdFixture.h"
#include "TestFolders.h"
#include "transport/SSHClientKey.h"
#include "transport/Url.h"
#include "transport/Url_w_SSH_Auth.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace service::testing {

inline void prepareSshLogin(const norvale::testing::Sshd& server)
{
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    ::unsetenv(name);
  const std::string keyFile = norvale::testing::testFolder() + "/client_key.pem";
  std::ofstream(keyFile) << server.clientPrivateKey();
  ::chmod(keyFile.c_str(), 0600);
  sl::SSHClientKey::setPath(keyFile);
}

// 127.0.0.1:`port` with the sshd's user and host key.
inline sl::Url_w_SSH_Auth sshServerAt(const norvale::testing::Sshd& server, unsigned port)
{
  sl::Url url("http://127.0.0.1:" + std::to_string(port));
  url.setLogin(server.user());
  return sl::Url_w_SSH_Auth(url, "", server.knownHosts(), "");
}

}  // namespace service::testing
