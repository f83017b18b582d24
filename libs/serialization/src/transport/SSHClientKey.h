#pragma once
// sl::SSHClientKey: the program's default SSH client key, an RSA private key
// in PEM form (PKCS#1, lines ended by CR LF) with which the SSH tunnel logs
// in when it was given no key of its own. The key is a deployment file,
// never part of the program: its path is a setting of the library (default
// cDefaultFile under the program's root), it is read on first use and kept
// in memory. The file must be a regular file of the running user that only
// its owner may read or write; anything else is refused and logged (the path
// only, never the content), and the key is then empty, so that ssh fails to
// log in instead of using a key others can read.
//
// Thread rule: every function may be called from any thread.
#include <string>

namespace sl {

class SSHClientKey {
public:
  // Under the program's root (hx::platform::resolveFolder).
  static constexpr char cDefaultFile[] = "/Library/Application Support/norvale/tirem/ssh_client_key.pem";

  // The file read from now on (empty: the default); forgets a key read before.
  static void setPath(const std::string& path);
  // The resolved path of the file.
  static std::string path();
  // The key: read once and kept; empty when the file is missing or refused
  // (then it is tried again on the next call).
  static std::string get();
};

}  // namespace sl
