#include "SshdFixture.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace norvale::testing {
namespace {

constexpr char cSshd[] = "/usr/sbin/sshd";
constexpr char cKeygen[] = "/usr/bin/ssh-keygen";
constexpr char cPrivilegeSeparationFolder[] = "/run/sshd";
// How long the server may take to accept connections, and its processes to
// end once asked to.
constexpr auto cStartLimit = std::chrono::seconds(10);
constexpr auto cStopLimit = std::chrono::seconds(5);
constexpr auto cPollInterval = std::chrono::milliseconds(10);

std::string readText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string trimmed(std::string text)
{
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& logPath)
{
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// A port that was free on 127.0.0.1 a moment ago.
int freePort()
{
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool accepts(int port)
{
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// Ids and parents of the running processes (zombies left out).
std::map<pid_t, pid_t> processTable()
{
  std::map<pid_t, pid_t> parents;
  DIR* proc = ::opendir("/proc");
  if (!proc) return parents;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end) continue;
    const std::string stat = readText("/proc/" + std::string(entry->d_name) + "/stat");
    // The command name in parentheses may hold anything; the fields follow
    // its last closing parenthesis.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    long parent = 0;
    fields >> state >> parent;
    if (state == 'Z' || state == 'X') continue;
    parents[static_cast<pid_t>(pid)] = static_cast<pid_t>(parent);
  }
  ::closedir(proc);
  return parents;
}

bool alive(pid_t pid)
{
  const auto table = processTable();
  return table.count(pid) != 0;
}

}  // namespace

int runProgram(const std::vector<std::string>& argv, const std::string& logPath)
{
  const pid_t pid = spawn(argv, logPath);
  if (pid <= 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<pid_t> processesMentioning(const std::string& text)
{
  std::vector<pid_t> found;
  for (const auto& [pid, parent] : processTable()) {
    (void)parent;
    if (pid == ::getpid()) continue;
    std::string line = readText("/proc/" + std::to_string(pid) + "/cmdline");
    for (char& c : line)
      if (c == '\0') c = ' ';
    if (line.find(text) != std::string::npos) found.push_back(pid);
  }
  return found;
}

std::vector<pid_t> descendantsOf(pid_t ancestor)
{
  const auto table = processTable();
  std::vector<pid_t> found{ancestor};
  for (size_t i = 0; i < found.size(); ++i)
    for (const auto& [pid, parent] : table)
      if (parent == found[i]) found.push_back(pid);
  found.erase(found.begin());
  return found;
}

bool inOwnNetworkNamespace()
{
  const char* flag = std::getenv("NORVALE_NETNS");
  return flag && std::string(flag) == "1";
}

std::string commandName(pid_t pid) { return trimmed(readText("/proc/" + std::to_string(pid) + "/comm")); }

Sshd::Sshd(const std::string& folder) : Sshd(folder, Options{}) {}

Sshd::Sshd(const std::string& folder, Options options) : mFolder(folder), mOptions(options) {}

Sshd::~Sshd() { stop(); }

std::string Sshd::user() const
{
  const passwd* entry = ::getpwuid(::geteuid());
  return entry ? entry->pw_name : "";
}

std::string Sshd::errorOutput() const { return readText(mFolder + "/sshd.log"); }

bool Sshd::fail(const std::string& why)
{
  mError = why;
  const std::string output = errorOutput();
  if (!output.empty()) mError += "; sshd wrote: " + output;
  return false;
}

bool Sshd::keygen(const std::string& type, const std::string& path, bool pem)
{
  std::vector<std::string> argv{cKeygen, "-q", "-t", type, "-N", "", "-C", "norvale-test", "-f", path};
  if (type == "rsa") argv.insert(argv.end(), {"-b", "2048"});
  if (pem) argv.insert(argv.end(), {"-m", "PEM"});
  return runProgram(argv, mFolder + "/keygen.log") == 0;
}

std::string Sshd::foreignKnownHosts()
{
  const std::string path = mFolder + "/foreign_key" + std::to_string(++mForeignKeys);
  if (!keygen("ed25519", path, false)) return "";
  return "* " + readText(path + ".pub");
}

bool Sshd::start()
{
  if (running()) return true;
  std::error_code ec;
  std::filesystem::create_directories(mFolder, ec);
  if (::geteuid() == 0 && ::access(cPrivilegeSeparationFolder, F_OK) != 0) {
    if (::mkdir(cPrivilegeSeparationFolder, 0755) != 0 && errno != EEXIST)
      return fail("cannot make " + std::string(cPrivilegeSeparationFolder));
    ::chmod(cPrivilegeSeparationFolder, 0755);
  }
  const std::string hostKey = mFolder + "/host_key";
  const std::string clientKey = mFolder + "/client_key";
  const std::string authorized = mFolder + "/authorized_keys";
  const std::string config = mFolder + "/sshd_config";
  std::filesystem::remove(hostKey, ec);
  std::filesystem::remove(hostKey + ".pub", ec);
  std::filesystem::remove(clientKey, ec);
  std::filesystem::remove(clientKey + ".pub", ec);
  if (!keygen("ed25519", hostKey, false) || !keygen("rsa", clientKey, true))
    return fail("ssh-keygen failed: " + readText(mFolder + "/keygen.log"));

  std::string key;
  for (char c : readText(clientKey)) {
    if (c == '\n') key += '\r';
    key += c;
  }
  mClientKey = key;
  mKnownHosts = "* " + readText(hostKey + ".pub");
  std::ofstream(authorized) << readText(clientKey + ".pub");

  const std::string home = mFolder + "/home";
  std::filesystem::create_directories(home, ec);
  mPort = freePort();
  if (mPort == 0) return fail("no free port");
  std::ofstream(config) << "ListenAddress " << (mOptions.anyAddress ? "0.0.0.0" : "127.0.0.1") << "\n"
                        << "Port " << mPort << "\n"
                        << "HostKey " << hostKey << "\n"
                        << "AuthorizedKeysFile " << authorized << "\n"
                        << "PidFile none\n"
                        << "UsePAM no\n"
                        << "StrictModes no\n"
                        << "PasswordAuthentication no\n"
                        << "KbdInteractiveAuthentication no\n"
                        << "PermitRootLogin prohibit-password\n"
                        << "AllowTcpForwarding " << (mOptions.allowRemoteForwarding ? "yes" : "local") << "\n"
                        << "GatewayPorts clientspecified\n"
                        // Sessions (a forwarding client through a control
                        // master opens one) run the login's shell, which
                        // would read the machine user's own start files;
                        // a home of its own keeps them out.
                        << "SetEnv HOME=" << home << "\n";
  if (mOptions.sftpSubsystem) std::ofstream(config, std::ios::app) << "Subsystem sftp /usr/lib/openssh/sftp-server\n";

  std::filesystem::remove(mFolder + "/sshd.log", ec);
  mPid = spawn({cSshd, "-D", "-e", "-f", config}, mFolder + "/sshd.log");
  if (mPid <= 0) return fail("cannot start " + std::string(cSshd));
  const auto deadline = std::chrono::steady_clock::now() + cStartLimit;
  while (!accepts(mPort)) {
    int status = 0;
    if (::waitpid(mPid, &status, WNOHANG) == mPid) {
      mPid = -1;
      return fail("sshd ended at start");
    }
    if (std::chrono::steady_clock::now() > deadline) {
      stop();
      return fail("sshd does not accept connections");
    }
    std::this_thread::sleep_for(cPollInterval);
  }
  return true;
}

bool Sshd::stop()
{
  if (mPid <= 0) return true;
  // The connection handlers first: they outlive the listener otherwise.
  const std::vector<pid_t> handlers = descendantsOf(mPid);
  for (pid_t pid : handlers)
    if (pid > 0) ::kill(pid, SIGTERM);
  ::kill(mPid, SIGTERM);
  int status = 0;
  while (::waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
  }
  mPid = -1;
  const auto deadline = std::chrono::steady_clock::now() + cStopLimit;
  bool allGone = false;
  while (!allGone) {
    allGone = true;
    for (pid_t pid : handlers)
      if (alive(pid)) allGone = false;
    if (allGone || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(cPollInterval);
  }
  if (!allGone)
    for (pid_t pid : handlers)
      if (pid > 0 && alive(pid)) ::kill(pid, SIGKILL);
  return allGone;
}

namespace {
std::unique_ptr<Sshd> gShared;
std::string gSharedError;
bool gRegistered = false;
bool gTried = false;
std::string gSharedFolder;
Sshd::Options gSharedOptions;
}  // namespace

SshdEnvironment::SshdEnvironment(Sshd::Options options) : mOptions(options)
{
  gRegistered = true;
  gSharedOptions = options;
}

SshdEnvironment::~SshdEnvironment() { gRegistered = false; }

void SshdEnvironment::SetUp() {}

void SshdEnvironment::TearDown()
{
  gShared.reset();
  if (!gSharedFolder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(gSharedFolder, ec);
    gSharedFolder.clear();
  }
  gTried = false;
}

Sshd* SshdEnvironment::instance()
{
  if (!gRegistered) {
    gSharedError = "no SshdEnvironment registered";
    return nullptr;
  }
  if (!gTried) {
    gTried = true;
    const char* tmp = std::getenv("NORVALE_TEST_TMP");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/norvale-sshd-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      gSharedError = "cannot make the server's folder";
      return nullptr;
    }
    gSharedFolder = pattern;
    gShared = std::make_unique<Sshd>(gSharedFolder, gSharedOptions);
    if (!gShared->start()) {
      gSharedError = gShared->error();
      gShared.reset();
    }
  }
  return gShared.get();
}

Sshd* SshdEnvironment::running() { return gShared.get(); }

const std::string& SshdEnvironment::startError() { return gSharedError; }

}  // namespace norvale::testing
