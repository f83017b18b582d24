#pragma once
// norvale::testing::Sshd: Debian's sshd as the SSH server of a test, on
// 127.0.0.1 at a free port chosen at run time. Everything it needs is made in
// a folder of its own: an ed25519 host key and an RSA client key (PKCS#1 PEM,
// as the program's deployments provide it) made with ssh-keygen, the
// authorized-keys file with the client's public half, a config file, and a
// home for its sessions (so that the user's own shell start files stay out).
// The login is the running user. As root, Debian's sshd needs its privilege
// separation folder /run/sshd; it is made (0755) when missing.
//
// SshdEnvironment starts one server for a whole test binary; the tests that
// need a server of their own (another variant, a server they stop) make one.
//
// Also here: the processes whose command line mentions a text, so that tests
// can check that nothing they started stays behind.
//
// Thread rule: one thread drives an object. Stands on no library of the
// tree (the local service program's tests use it as well).
#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>
#include <vector>

namespace norvale::testing {

class Sshd {
public:
  struct Options {
    // "AllowTcpForwarding local" when false: every remote forwarding fails.
    bool allowRemoteForwarding = true;
    // Debian's sftp-server as the "sftp" subsystem.
    bool sftpSubsystem = false;
    // Every address of the network namespace rather than 127.0.0.1 alone:
    // for clients in another namespace across a virtual link.
    bool anyAddress = false;
  };

  // Nothing starts before start().
  explicit Sshd(const std::string& folder);
  Sshd(const std::string& folder, Options options);
  // Stops a running server.
  ~Sshd();
  Sshd(const Sshd&) = delete;
  Sshd& operator=(const Sshd&) = delete;

  // Makes the keys and the config, runs "/usr/sbin/sshd -D -e -f <config>"
  // and waits until it accepts connections. False with the reason in
  // error() (including sshd's own error output) when any step fails.
  bool start();
  // SIGTERM to the connection handlers and then to the server, each reaped
  // or awaited; true when none of them remains. Does nothing when stopped.
  bool stop();

  bool running() const { return mPid > 0; }
  int port() const { return mPort; }
  pid_t pid() const { return mPid; }
  // The login that the server accepts with the client key.
  std::string user() const;
  // The client's private key, its lines ended by CR LF.
  const std::string& clientPrivateKey() const { return mClientKey; }
  // A known-hosts line of the server's host key for any host name ("*").
  const std::string& knownHosts() const { return mKnownHosts; }
  // A known-hosts line of a freshly made key the server does not have.
  std::string foreignKnownHosts();
  // What went wrong in start(), and what sshd wrote to its error output.
  const std::string& error() const { return mError; }
  std::string errorOutput() const;
  const std::string& folder() const { return mFolder; }

private:
  bool fail(const std::string& why);
  bool keygen(const std::string& type, const std::string& path, bool pem);

  std::string mFolder;
  Options mOptions;
  int mPort = 0;
  pid_t mPid = -1;
  std::string mClientKey;
  std::string mKnownHosts;
  std::string mError;
  int mForeignKeys = 0;
};

// Runs `argv` (no shell) with its output and error output appended to
// `logPath` and waits for it; its exit status, or -1 when it cannot start.
int runProgram(const std::vector<std::string>& argv, const std::string& logPath);

// The ids of running processes (zombies excluded) other than this one whose
// command line contains `text`.
std::vector<pid_t> processesMentioning(const std::string& text);
// The ids of the running descendants of `ancestor`.
std::vector<pid_t> descendantsOf(pid_t ancestor);
// The short command name of a process ("ssh", "watchrun"); empty when gone.
std::string commandName(pid_t pid);

// True inside the network namespace that norvale_add_netns_test (CMake)
// gives the tests with fixed ports; they skip themselves elsewhere, where
// parallel tests would race for those ports.
bool inOwnNetworkNamespace();

// One server for the whole test binary, made in a folder of its own under
// $NORVALE_TEST_TMP (or /tmp) and removed again at the end. It starts on the
// first instance() call, so a run of unrelated tests starts none; instance()
// is null when the environment is not registered or the server could not
// start (the reason is then in startError()).
class SshdEnvironment : public ::testing::Environment {
public:
  explicit SshdEnvironment(Sshd::Options options = {});
  ~SshdEnvironment() override;
  void SetUp() override;
  void TearDown() override;

  static Sshd* instance();
  // The server when it runs already; never starts one.
  static Sshd* running();
  static const std::string& startError();

private:
  Sshd::Options mOptions;
  std::string mFolder;
};

}  // namespace norvale::testing
