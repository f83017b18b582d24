#pragma once
// service::DropbearProcess: the SFTP server helper, the application folder
// + "/dropbear", as a supervised child process (see ManagedProcessBase):
//
//   dropbear -r <key file> -F -p <address>:<port> -E
//
// The host key (Base64 text of the helper's key record) is written, decoded,
// to a fresh file "tirem_dropbear_private_key_XXXXXX" in the temporary
// folder, readable by its owner only, which lives until the helper is seen
// to have ended or the object goes. The password reaches the helper only as
// the entry "DROPBEAR_PASSWORD=" of its own environment, never on a command
// line, and the program's environment does not change.
//
// The detached form ("-P <pid file>" instead of "-F") is kept for callers
// that want the helper in the background; the helper of this program does
// not offer it, so the SFTP server never asks for it.
//
// Bad input: an empty host key fails the start with hx_WrongParameter
// ("Private key not set"); a key file or pid file name that cannot be made
// fails it with hx_CouldNotCreateFile.
//
// Thread rule: one owner thread; no lock.
#include "threading/ManagedProcessBase.h"
#include "threading/ManagedServerProcess.h"

#include <string>

namespace service {

class DropbearProcess : public hx::threading::ManagedProcessBase, public hx::threading::ManagedServerProcess {
public:
  static constexpr const char cKeyFilePattern[] = "tirem_dropbear_private_key_XXXXXX";
  static constexpr const char cPidFilePattern[] = "tirem_dropbear_pid_XXXXXX";
  static constexpr const char cPasswordVariable[] = "DROPBEAR_PASSWORD";

  DropbearProcess();
  // Deletes the key file and the pid file, kills mPid (SIGKILL) when asked
  // to, then ends the supervised helper as the base does.
  ~DropbearProcess() override;

  std::string executablePath() const override;
  // The base's wait; once the helper has ended, its key file is deleted (and
  // in the detached form, after exit code 0, the pid file read).
  hx::ErrorID wait(bool doNotBlock) override;
  hx::ErrorID constructCall(hx::threading::CommandLineConstructor* line) override;

  // False when the entry cannot be made (a password with a NUL character).
  bool setEnvironmentVariableForPassword(const std::string& password);

  void setDetach(bool detach) { mDetach = detach; }
  void setHostKey(const std::string& base64) { mHostKey = base64; }
  void setKillOnDestroy(bool kill) { mKillOnDestroy = kill; }
  const std::string& keyFile() const { return mKeyFile; }
  const std::string& pidFile() const { return mPidFile; }
  int pid() const { return mPid; }

private:
  void readPidFile();

  bool mDetach = false;
  std::string mHostKey;
  std::string mPidFile;
  std::string mKeyFile;
  int mPid = -1;
  bool mKillOnDestroy = false;
};

}  // namespace service
