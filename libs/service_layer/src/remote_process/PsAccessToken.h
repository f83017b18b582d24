#pragma once
// service::PsAccessToken: the session token that admits a client to the IPC
// server of one remote-process instance, kept by that instance per process
// uid in the user's own settings (the owner-only per-user store, never the
// shared records), under "remote_processes/<uid>/token". Only processes of
// the same user read it; the starter hands it out as the passphrase of the
// process's URLs, and the client end presents it.
//
// A uid holding "/" or nothing names no token: read gives "", write and
// remove do nothing. Failures to claim the store are logged, never
// reported. Any thread; each call opens its own store.
#include <string>

namespace service {

class PsAccessToken {
public:
  static void write(const std::string& uid, const std::string& token);
  static std::string read(const std::string& uid);
  static void remove(const std::string& uid);
  static std::string keyOf(const std::string& uid);
};

}  // namespace service
