#pragma once
// Test support of the SFTP server helper: the built helper as a child
// process, host keys made at test time, and Debian's sftp, ssh and curl as
// its clients. Passwords reach the clients through an askpass script that
// reads a file (sftp, ssh) or a config on standard input (curl), never an
// argument vector.
//
// Thread rule: one thread drives an object.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace nsftp::test {

// The size of a file whose transfer takes a while.
constexpr std::size_t kBigFile = 64u << 20;

// A child process with its standard input from a file (or /dev/null) and its
// output and error output appended to a file.
class Child {
public:
  Child() = default;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts `argv` with the test's environment plus `extraEnv` ("NAME=value")
  // and without the names in `unsetEnv`. False when it cannot start.
  bool start(const std::vector<std::string>& argv, const std::string& outputPath,
             const std::vector<std::string>& extraEnv = {}, const std::string& inputPath = "/dev/null",
             const std::vector<std::string>& unsetEnv = {});
  // Waits for the end; the exit status, 128 plus the signal, or -1.
  int wait();
  // True (with the status in `code`) once the process has ended.
  bool ended(int& code);
  // Sends `number` while the process runs; nothing once it has ended.
  void signal(int number);
  // -1 once the process has ended.
  pid_t pid() const { return mPid; }

private:
  pid_t mPid = -1;
  int mStatus = -1;
};

// The test's home folder ($HOME), where the helper's sftp-server starts.
std::string homeFolder();
bool fileExists(const std::string& path);
// The text of a file; empty when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// A port of 127.0.0.1 that was free a moment ago.
int freePort();
// A fresh RSA key of `bits` bits in the helper's key-file format.
std::string makeHostKey(int bits = 2048);
// The listening TCP sockets of a process as "address:port" texts, IPv4
// ("127.0.0.1:10002") and IPv6 ("[::]:22") apart.
struct Listening {
  std::vector<std::string> v4;
  std::vector<std::string> v6;
};
Listening listeningSockets(pid_t pid);
// The NUL-separated entries of /proc/<pid>/environ or cmdline joined by
// newlines, raw bytes kept.
std::string procFile(pid_t pid, const char* name);
// The ids of the descendants of `ancestor` whose command name is `name`.
std::vector<pid_t> descendantsNamed(pid_t ancestor, const std::string& name);
bool processGone(pid_t pid);
// Runs `argv` with `extraEnv` and waits; exit status, output into `output`.
int run(const std::vector<std::string>& argv, std::string& output, const std::vector<std::string>& extraEnv = {},
        const std::string& inputPath = "/dev/null");

// One helper with its key, password and log in a folder of the test.
class Helper {
public:
  // The password given to the helper unless a test says otherwise.
  static constexpr const char* kPassword = "k3y-0f-th3-d4y";

  // Makes the folder, the host key file (a 2048-bit key) and the askpass
  // script.
  explicit Helper(const std::string& folder);
  ~Helper();

  // Starts the helper with "-r key -F -p 127.0.0.1:<port> -E" (or `args`
  // when given) and `password` in DROPBEAR_PASSWORD (no entry when empty
  // optional), and waits until it accepts connections or ends. True when it
  // listens. With `watchrun` the helper runs under the supervisor.
  enum class Launch {
    Direct,
    // watchrun starts the helper.
    UnderWatchrun,
    // A shell starts watchrun, so that a test can take watchrun's parent
    // away (the shell is then pid()).
    UnderWatchrunBehindShell,
  };
  bool start(std::optional<std::string> password = std::string(kPassword),
             std::optional<std::vector<std::string>> args = std::nullopt, Launch launch = Launch::Direct);
  // SIGTERM and the wait; the exit status.
  int stop();
  // Waits for the end without a signal; the exit status.
  int wait();
  // Sends `number` to pid() while it runs (nothing once it has ended).
  void signal(int number) { mProcess.signal(number); }
  bool ended(int& code) { return mProcess.ended(code); }
  pid_t pid() const { return mProcess.pid(); }
  // The helper itself (under watchrun: watchrun's child).
  pid_t helperPid() const;
  int port() const { return mPort; }
  std::string log() const { return readFile(mLogPath); }
  const std::string& keyPath() const { return mKeyPath; }
  const std::string& folder() const { return mFolder; }
  void setKey(const std::string& bytes);
  // Entries ("NAME=value") added to the environment of later starts.
  void addEnvironment(const std::string& entry) { mExtraEnv.push_back(entry); }

  // The options every sftp and ssh run gets: no config files, no host-key
  // checks, password login through the askpass script with `password`.
  std::vector<std::string> clientOptions() const;
  std::vector<std::string> askpassEnv(const std::string& password = kPassword);
  // Runs Debian's sftp with the batch commands `batch` as `user` (the
  // effective user when empty); exit status, output in `output`.
  int sftp(const std::string& batch, std::string& output, const std::string& password = kPassword,
           const std::string& user = "");
  // How often the askpass script was asked since the last askpassEnv call.
  int askpassCalls() const;
  static std::string userName();

private:
  bool startOnce(const std::optional<std::string>& password, const std::optional<std::vector<std::string>>& args,
                 Launch launch);

  std::string mFolder;
  std::string mKeyPath;
  std::string mLogPath;
  std::string mAskpass;
  int mPort = 0;
  int mSftpRuns = 0;
  std::vector<std::string> mExtraEnv;
  Child mProcess;
};

// An sftp session that stays open: its commands come from a pipe, one
// send() at a time.
class OpenSession {
public:
  // Starts Debian's sftp against `helper` with the right password.
  explicit OpenSession(Helper& helper);
  ~OpenSession();
  bool started() const { return mCommands >= 0; }
  bool send(const std::string& commands);
  // Sends "bye" and waits; sftp's exit status.
  int finish();
  std::string output() const { return readFile(mOutputPath); }
  pid_t pid() const { return mChild.pid(); }

private:
  Child mChild;
  std::string mOutputPath;
  int mCommands = -1;
};

// Waits (a bounded number of short pauses) until `condition` holds; its
// last value.
bool eventually(const std::function<bool()>& condition);

// The sanitizer reports of a log, empty when there are none.
std::string sanitizerReports(const std::string& log);

}  // namespace nsftp::test
