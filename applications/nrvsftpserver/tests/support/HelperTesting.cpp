#include "HelperTesting.h"

#include "HostKeyFile.h"
#include "SshdFixture.h"
#include "TestFolders.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace nsftp::test {
namespace {

// How long a helper may take to listen after its start (it reads and checks
// its key first; under the sanitizers that takes a moment).
constexpr int kListenTries = 3000;
constexpr auto kListenPause = std::chrono::milliseconds(10);

int exitCodeOf(int status)
{
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

pid_t parentOf(pid_t pid)
{
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 2));
  char state = 0;
  pid_t parent = -1;
  rest >> state >> parent;
  return parent;
}

int counter = 0;
std::string nextPath(const std::string& stem)
{
  return norvale::testing::testFolder() + "/" + stem + "-" + std::to_string(++counter) + ".txt";
}

}  // namespace

Child::~Child()
{
  if (mPid > 0) {
    kill(mPid, SIGKILL);
    wait();
  }
}

bool Child::start(const std::vector<std::string>& argv, const std::string& outputPath,
                  const std::vector<std::string>& extraEnv, const std::string& inputPath,
                  const std::vector<std::string>& unsetEnv)
{
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool drop = false;
    for (const auto& name : unsetEnv) drop = drop || nameOf(text) == name;
    for (const auto& extra : extraEnv) drop = drop || nameOf(text) == nameOf(extra);
    if (!drop) env.push_back(text);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp, args;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvCopy = argv;
  for (auto& a : argvCopy) args.push_back(a.data());
  args.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int in = open(inputPath.c_str(), O_RDONLY);
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    close_range(3, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  mPid = pid;
  mStatus = -1;
  return true;
}

int Child::wait()
{
  if (mPid <= 0) return mStatus;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(mPid, &status, 0);
  } while (got < 0 && errno == EINTR);
  mStatus = got == mPid ? exitCodeOf(status) : -1;
  mPid = -1;
  return mStatus;
}

bool Child::ended(int& code)
{
  if (mPid <= 0) {
    code = mStatus;
    return true;
  }
  int status = 0;
  if (waitpid(mPid, &status, WNOHANG) != mPid) return false;
  mStatus = exitCodeOf(status);
  mPid = -1;
  code = mStatus;
  return true;
}

void Child::signal(int number)
{
  if (mPid > 0) kill(mPid, number);
}

std::string homeFolder()
{
  const char* home = std::getenv("HOME");
  return home != nullptr ? home : "";
}

bool fileExists(const std::string& path)
{
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

std::string readFile(const std::string& path)
{
  // Large reads into a string reserved at the file's size: the transfer
  // tests read files of 64 MiB. /proc files show a size of 0 and are read
  // the same way.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  std::string bytes;
  if (fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::vector<char> buffer(1 << 20);
  ssize_t n;
  while ((n = read(fd, buffer.data(), buffer.size())) > 0) bytes.append(buffer.data(), static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

void writeFile(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

int freePort()
{
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  close(fd);
  return ntohs(address.sin_port);
}

std::string makeHostKey(int bits)
{
  EvpKey key(EVP_RSA_gen(static_cast<unsigned int>(bits)));
  return HostKeyFile::encode(key.get());
}

Listening listeningSockets(pid_t pid)
{
  const std::string base = "/proc/" + std::to_string(pid);
  std::vector<std::string> inodes;
  if (DIR* fds = opendir((base + "/fd").c_str())) {
    while (dirent* entry = readdir(fds)) {
      char target[128] = {};
      const std::string link = base + "/fd/" + entry->d_name;
      if (readlink(link.c_str(), target, sizeof target - 1) > 0 && std::strncmp(target, "socket:[", 8) == 0)
        inodes.emplace_back(std::string(target + 8, std::strlen(target) - 9));
    }
    closedir(fds);
  }
  Listening found;
  for (const bool v6 : {false, true}) {
    std::istringstream table(readFile(base + (v6 ? "/net/tcp6" : "/net/tcp")));
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      if (state != "0A") continue;
      bool ours = false;
      for (const auto& own : inodes) ours = ours || own == inode;
      if (!ours) continue;
      const auto colon = local.find(':');
      const int port = static_cast<int>(std::stoul(local.substr(colon + 1), nullptr, 16));
      if (v6) {
        found.v6.push_back("[" + local.substr(0, colon) + "]:" + std::to_string(port));
      } else {
        in_addr address{};
        address.s_addr = static_cast<in_addr_t>(std::stoul(local.substr(0, colon), nullptr, 16));
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address, text, sizeof text);
        found.v4.push_back(std::string(text) + ":" + std::to_string(port));
      }
    }
  }
  return found;
}

std::string procFile(pid_t pid, const char* name)
{
  std::string text = readFile("/proc/" + std::to_string(pid) + "/" + name);
  for (char& c : text)
    if (c == '\0') c = '\n';
  return text;
}

std::vector<pid_t> descendantsNamed(pid_t ancestor, const std::string& name)
{
  std::vector<pid_t> found;
  for (pid_t pid : norvale::testing::descendantsOf(ancestor))
    if (norvale::testing::commandName(pid) == name) found.push_back(pid);
  return found;
}

bool processGone(pid_t pid)
{
  struct stat info {};
  return stat(("/proc/" + std::to_string(pid)).c_str(), &info) != 0;
}

int run(const std::vector<std::string>& argv, std::string& output, const std::vector<std::string>& extraEnv,
        const std::string& inputPath)
{
  const std::string path = nextPath("run");
  Child child;
  if (!child.start(argv, path, extraEnv, inputPath)) return -1;
  const int code = child.wait();
  output = readFile(path);
  return code;
}

Helper::Helper(const std::string& folder) : mFolder(folder)
{
  mkdir(mFolder.c_str(), 0700);
  mKeyPath = mFolder + "/host_key";
  mLogPath = mFolder + "/helper.log";
  // One key serves every helper of a test binary: making one takes a while.
  static const std::string sharedKey = makeHostKey();
  setKey(sharedKey);
  mAskpass = mFolder + "/askpass.sh";
  writeFile(mAskpass, "#!/bin/sh\necho asked >> '" + mFolder + "/askpass.count'\ncat '" + mFolder +
                          "/askpass.password'\necho\n");
  chmod(mAskpass.c_str(), 0700);
}

Helper::~Helper()
{
  if (mProcess.pid() > 0) stop();
}

void Helper::setKey(const std::string& bytes)
{
  writeFile(mKeyPath, bytes);
  chmod(mKeyPath.c_str(), 0600);
}

bool Helper::start(std::optional<std::string> password, std::optional<std::vector<std::string>> args, Launch launch)
{
  // The free port is picked before the helper binds it, so a program of
  // another test may take it in between; the helper then ends at once, and
  // a fresh port is tried.
  constexpr int kPortTries = 3;
  for (int attempt = 1;; ++attempt) {
    const std::size_t logged = log().size();
    if (startOnce(password, args, launch)) return true;
    const bool portTaken = log().find("Address already in use", logged) != std::string::npos;
    if (args || launch != Launch::Direct || !portTaken || attempt == kPortTries) return false;
    mProcess.wait();
  }
}

bool Helper::startOnce(const std::optional<std::string>& password, const std::optional<std::vector<std::string>>& args,
                       Launch launch)
{
  mPort = freePort();
  std::vector<std::string> argv;
  if (launch == Launch::UnderWatchrunBehindShell) argv.insert(argv.end(), {"/bin/sh", "-c", "\"$0\" \"$@\" & wait"});
  if (launch != Launch::Direct) argv.push_back(NORVALE_WATCHRUN_PATH);
  argv.push_back(NRVSFTP_HELPER_PATH);
  if (args) {
    argv.insert(argv.end(), args->begin(), args->end());
  } else {
    for (const char* a : {"-r", mKeyPath.c_str(), "-F", "-p"}) argv.emplace_back(a);
    argv.push_back("127.0.0.1:" + std::to_string(mPort));
    argv.emplace_back("-E");
  }
  std::vector<std::string> env = mExtraEnv;
  if (password) env.push_back("DROPBEAR_PASSWORD=" + *password);
  if (!mProcess.start(argv, mLogPath, env, "/dev/null", {"DROPBEAR_PASSWORD"})) return false;
  for (int i = 0; i < kListenTries; ++i) {
    int code = 0;
    if (mProcess.ended(code)) return false;
    const pid_t helper = helperPid();
    if (helper > 0 && !listeningSockets(helper).v4.empty()) return true;
    std::this_thread::sleep_for(kListenPause);
  }
  return false;
}

pid_t Helper::helperPid() const
{
  const pid_t top = mProcess.pid();
  if (top <= 0) return -1;
  if (norvale::testing::commandName(top) == "dropbear") return top;
  // The listener is the one helper process whose parent is not a helper.
  for (pid_t pid : descendantsNamed(top, "dropbear"))
    if (norvale::testing::commandName(parentOf(pid)) != "dropbear") return pid;
  return -1;
}

int Helper::stop()
{
  mProcess.signal(SIGTERM);
  return mProcess.wait();
}

int Helper::wait() { return mProcess.wait(); }

std::vector<std::string> Helper::clientOptions() const
{
  return {"-F", "/dev/null", "-o", "BatchMode=no", "-o", "StrictHostKeyChecking=no", "-o",
          "UserKnownHostsFile=/dev/null", "-o", "PubkeyAuthentication=no", "-o", "PreferredAuthentications=password",
          "-o", "LogLevel=ERROR", "-o", "NumberOfPasswordPrompts=10"};
}

std::vector<std::string> Helper::askpassEnv(const std::string& password)
{
  writeFile(mFolder + "/askpass.password", password);
  unlink((mFolder + "/askpass.count").c_str());
  return {"SSH_ASKPASS=" + mAskpass, "SSH_ASKPASS_REQUIRE=force", "DISPLAY=none"};
}

int Helper::askpassCalls() const
{
  const std::string text = readFile(mFolder + "/askpass.count");
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

std::string Helper::userName()
{
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : "";
}

int Helper::sftp(const std::string& batch, std::string& output, const std::string& password, const std::string& user)
{
  const std::string batchPath = mFolder + "/batch-" + std::to_string(++mSftpRuns) + ".txt";
  writeFile(batchPath, batch);
  std::vector<std::string> argv{"sftp"};
  for (auto& o : clientOptions()) argv.push_back(o);
  for (const char* a : {"-b", batchPath.c_str(), "-P"}) argv.emplace_back(a);
  argv.push_back(std::to_string(mPort));
  argv.push_back((user.empty() ? userName() : user) + "@127.0.0.1");
  return run(argv, output, askpassEnv(password));
}

OpenSession::OpenSession(Helper& helper)
{
  const std::string fifo = helper.folder() + "/commands-" + std::to_string(++counter);
  mOutputPath = fifo + ".out";
  // A session that ended early must fail the test, not kill it.
  std::signal(SIGPIPE, SIG_IGN);
  if (mkfifo(fifo.c_str(), 0600) != 0) return;
  std::vector<std::string> argv{"sftp"};
  for (const auto& o : helper.clientOptions()) argv.push_back(o);
  argv.insert(argv.end(), {"-P", std::to_string(helper.port()), Helper::userName() + "@127.0.0.1"});
  if (!mChild.start(argv, mOutputPath, helper.askpassEnv(), fifo)) return;
  // Opening blocks until sftp has opened its end.
  mCommands = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
}

OpenSession::~OpenSession()
{
  if (mCommands >= 0) close(mCommands);
}

bool OpenSession::send(const std::string& commands)
{
  return mCommands >= 0 && write(mCommands, commands.data(), commands.size()) == static_cast<ssize_t>(commands.size());
}

int OpenSession::finish()
{
  send("bye\n");
  if (mCommands >= 0) close(mCommands);
  mCommands = -1;
  return mChild.wait();
}

bool eventually(const std::function<bool()>& condition)
{
  for (int i = 0; i < kListenTries; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(kListenPause);
  }
  return condition();
}

std::string sanitizerReports(const std::string& log)
{
  std::istringstream lines(log);
  std::string line, found;
  while (std::getline(lines, line)) {
    for (const char* marker : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer"})
      if (line.find(marker) != std::string::npos) {
        found += line + "\n";
        break;
      }
  }
  return found;
}

}  // namespace nsftp::test
