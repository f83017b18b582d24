#pragma once
// sl::SSHProcess: one run of the system's ssh client as a supervised child
// (through watchrun). The SSH tunnel runs one as the control master of a
// connection and one short client per port forwarding, which reaches the
// server through the master's control socket. The object holds the settings
// of the run (public fields, filled by the tunnel before run()), turns them
// into ssh's argument list, writes the key and known-hosts files ssh reads
// (owner-only, under $TMPDIR), reserves the control socket's name, tells
// whether the socket exists, maps ssh's error output to an ErrorID, and
// deletes its files when it goes (the socket only for a control master).
//
// Bad input: a missing host, and a host, user or forwarding target host that
// ssh could read as an option or that holds whitespace, a quote or a control
// character, make constructCall (and so run) fail with hx_WrongParameter,
// logged, before any file is written or anything starts.
//
// Thread rule: no thread of its own and no lock; one thread (the tunnel's)
// uses an object.
#include "ErrorID.h"
#include "threading/ManagedProcessBase.h"

#include <string>

namespace sl {

class SSHProcess : public hx::threading::ManagedProcessBase {
public:
  // Where a forwarding listens; port 0: not requested.
  struct ListeningSetting {
    std::string mBindAddress;
    int mPort = 0;
    // "<bind address>:" (when not empty) and the port: the text of "-D".
    std::string toString() const;
  };
  // A listening setting and where its connections go.
  struct ForwardingSetting {
    ListeningSetting mListen;
    std::string mTargetHost;
    int mTargetPort = 0;
    // "<listening text>:<target host>:<target port>": the text of "-L"/"-R".
    std::string toString() const;
  };

  static constexpr char cDefaultExecutable[] = "/usr/bin/ssh";
  static constexpr char cKeyFilePattern[] = "tirem_Key_XXXXXX";
  static constexpr char cKnownHostsPattern[] = "tirem_KnownHost_XXXXXX";
  static constexpr char cControlSocketPattern[] = "tirem_SSH_Socket_XXXXXX";
  // ssh first binds its control socket under the name followed by a dot and
  // 16 random characters; the whole must fit sun_path (108 bytes with the
  // closing zero). A $TMPDIR too long for that gives way to "/tmp/".
  static constexpr size_t cSocketNameReserve = 17;
  static constexpr size_t cSunPathBytes = 108;
  // The pause between two looks of waitForControlSocket.
  static constexpr int cSocketPollMs = 25;

  SSHProcess();
  // Deletes the key and known-hosts files and, for a control master, the
  // control socket; the base then ends a child that still runs.
  ~SSHProcess() override;

  // cDefaultExecutable, or what setExecutable installed.
  std::string executablePath() const override;
  // Checks the host, user and target hosts, writes the files asked for,
  // reserves the socket name for a master, appends the arguments.
  hx::ErrorID constructCall(hx::threading::CommandLineConstructor* line) override;
  // Appends the argument list of the current fields.
  void constructCommandLineInto(hx::threading::CommandLineConstructor* line) const;

  // Write the key or known-hosts file; on failure the path stays empty and
  // "Very bad, cannot create key file" is logged.
  void generateKeyFile();
  void generateServerPublicKeyfile();
  // Reserves a fresh control socket name unless one is set.
  void setControlSocketIfNotYetSet();
  void deleteKeyFile();
  void deleteServerPublicKeyFile();
  void deleteControlSocket();

  // Blocks until the control socket exists: NoError; sl_TimeOut after
  // `limitMs`; sl_WrongState ("Bad state") unless running; hx_NotInitialized
  // ("No control socket set") without a socket path.
  hx::ErrorID waitForControlSocket(int limitMs) const;
  // NoError when the socket exists, hx_FileDoesNotExists before; the same
  // two guards as waitForControlSocket.
  hx::ErrorID controlSocketExists() const;
  // The error that the captured error output names (NoError when empty).
  hx::ErrorID sshError() const;

  bool isRunning() const { return mState == RUNNING; }
  int exitCode() const { return mExitCode; }
  const std::string& errorOutput() const { return mStdErrText; }

  // The ssh that runs from now on, for tests; empty: cDefaultExecutable.
  static void setExecutable(const std::string& path);
  // The folder of the temporary files: $TMPDIR (with a final "/"), unless a
  // control socket under it would not fit sun_path, then "/tmp/".
  static std::string temporaryFolder();

  bool mNoCommand = true;
  bool mBackground = false;
  std::string mCommand;
  std::string mHost;
  std::string mUser;
  std::string mClientPrivateKey;
  std::string mServerPublicKey;
  bool mNoHostIpCheck = false;
  int mPort = 22;
  bool mControlMaster = false;
  ListeningSetting mDynamicForwarding;
  ForwardingSetting mLocalForwarding;
  ForwardingSetting mRemoteForwarding;
  std::string mKeyFilePath;
  std::string mKnownHostsFilePath;
  std::string mControlSocketPath;

private:
  hx::ErrorID checkParameters() const;
  hx::ErrorID socketGuards() const;
  static void writeTemporary(const char* pattern, const std::string& content, std::string* path);
};

}  // namespace sl
