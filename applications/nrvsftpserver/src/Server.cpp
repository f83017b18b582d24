#include "Server.h"

#include "CommandLine.h"
#include "Connection.h"
#include "Log.h"
#include "LoginCheck.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nsftp {
namespace {

// RSA signatures with SHA-2 first, which current OpenSSH clients insist on;
// SHA-1 ("ssh-rsa") stays last for libssh2 clients such as Debian's curl,
// which sign and check host keys with it alone.
constexpr const char* kHostKeyAlgorithms = "rsa-sha2-512,rsa-sha2-256,ssh-rsa";
constexpr int kStopPollMs = 50;
// Connections accepted by the kernel that wait for the listener's accept.
constexpr int kListenQueue = 128;

sigset_t serverSignals()
{
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGCHLD);
  return set;
}

long nowMs()
{
  using namespace std::chrono;
  return static_cast<long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

Server::Server(const CommandLine& options, const LoginCheck& login, int loginGraceMs)
    : mOptions(options), mLogin(login), mLoginGraceMs(loginGraceMs)
{
}

Server::~Server()
{
  if (mBind != nullptr) ssh_bind_free(mBind);
  if (mSignals >= 0) close(mSignals);
  for (int fd : mLoginReports)
    if (fd >= 0) close(fd);
}

int Server::loginGraceFrom(const char* text)
{
  if (text == nullptr || *text == '\0' || std::strlen(text) > 6) return kDefaultLoginGraceMs;
  long ms = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return kDefaultLoginGraceMs;
    ms = ms * 10 + (*p - '0');
  }
  return ms >= 1 && ms <= kDefaultLoginGraceMs ? static_cast<int>(ms) : kDefaultLoginGraceMs;
}

int Server::takeLoginGraceFromEnvironment()
{
  const int ms = loginGraceFrom(std::getenv(kTestLoginGraceVariable));
  unsetenv(kTestLoginGraceVariable);
  return ms;
}

void Server::blockSignals()
{
  // Signals come back to their defaults first: an ignored one would never
  // reach the descriptor.
  for (int signal : {SIGTERM, SIGINT, SIGCHLD}) std::signal(signal, SIG_DFL);
  const sigset_t set = serverSignals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

bool Server::listen(SshKey key, std::string& error)
{
  const sigset_t set = serverSignals();
  mSignals = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (mSignals < 0) {
    error = std::string("no signal descriptor: ") + std::strerror(errno);
    return false;
  }
  // Orphaned sftp-servers come back to this process, which reaps them.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  if (pipe2(mLoginReports, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("no pipe for login reports: ") + std::strerror(errno);
    return false;
  }

  mBind = ssh_bind_new();
  if (mBind == nullptr) {
    error = "out of memory";
    return false;
  }
  const std::string port = std::to_string(mOptions.port);
  bool noConfig = false;
  int quiet = SSH_LOG_NOLOG;
  if (ssh_bind_options_set(mBind, SSH_BIND_OPTIONS_PROCESS_CONFIG, &noConfig) != SSH_OK ||
      ssh_bind_options_set(mBind, SSH_BIND_OPTIONS_LOG_VERBOSITY, &quiet) != SSH_OK ||
      ssh_bind_options_set(mBind, SSH_BIND_OPTIONS_BINDADDR, mOptions.address.c_str()) != SSH_OK ||
      ssh_bind_options_set(mBind, SSH_BIND_OPTIONS_BINDPORT_STR, port.c_str()) != SSH_OK ||
      ssh_bind_options_set(mBind, SSH_BIND_OPTIONS_HOSTKEY_ALGORITHMS, kHostKeyAlgorithms) != SSH_OK) {
    error = std::string("cannot configure the listener: ") + ssh_get_error(mBind);
    return false;
  }
  // The listener owns the key from here on.
  if (ssh_bind_options_set(mBind, SSH_BIND_OPTIONS_IMPORT_KEY, key.get()) != SSH_OK) {
    error = std::string("cannot use the host key: ") + ssh_get_error(mBind);
    return false;
  }
  key.release();
  if (ssh_bind_listen(mBind) != SSH_OK) {
    error = "cannot listen on " + mOptions.address + ":" + port + ": " + ssh_get_error(mBind);
    return false;
  }
  // A connection that goes away between its poll and its accept must not
  // hold the listener in accept().
  const int listening = ssh_bind_get_fd(mBind);
  fcntl(listening, F_SETFL, fcntl(listening, F_GETFL) | O_NONBLOCK);
  // libssh listens with a queue of ten: in a burst of connections the
  // eleventh's SYN is dropped and its client waits a second for the retry,
  // an honest one among them too. Listening again only lengthens the queue.
  ::listen(listening, kListenQueue);
  Log::write("listening on %s:%s", mOptions.address.c_str(), port.c_str());
  return true;
}

int Server::run()
{
  for (;;) {
    const int nextDeadlineMs = endOverdueLogins();
    pollfd wait[3] = {{ssh_bind_get_fd(mBind), POLLIN, 0}, {mSignals, POLLIN, 0}, {mLoginReports[0], POLLIN, 0}};
    if (poll(wait, 3, nextDeadlineMs) < 0 && errno != EINTR) {
      Log::write("cannot wait for connections: %s", std::strerror(errno));
      stopAll();
      return 1;
    }
    // Logins first: a connection that has just logged in is neither ended
    // for its grace time nor counted as waiting.
    if ((wait[2].revents & POLLIN) != 0) readLoginReports();
    if ((wait[1].revents & POLLIN) != 0) {
      bool stop = false;
      signalfd_siginfo info;
      while (read(mSignals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT) stop = true;
      }
      reap();
      if (stop) {
        Log::write("ending on a stop signal");
        return stopAll();
      }
    }
    if ((wait[0].revents & POLLIN) == 0) continue;

    const int fd = accept4(ssh_bind_get_fd(mBind), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
        Log::write("cannot accept a connection: %s", std::strerror(errno));
      continue;
    }
    int waiting = 0, ending = 0;
    Served* oldest = nullptr;
    pid_t oldestPid = -1;
    for (auto& [pid, served] : mConnections) {
      if (served.ending) {
        ++ending;
      } else if (!served.loggedIn) {
        ++waiting;
        if (oldest == nullptr || served.order < oldest->order) {
          oldest = &served;
          oldestPid = pid;
        }
      }
    }
    if (ending >= kMaxWaitingLogins) {
      // The ended ones are not gone yet: no process for this one either.
      Log::write("connection refused: %d connections without a login are still ending", ending);
      close(fd);
      continue;
    }
    if (waiting >= kMaxWaitingLogins && oldest != nullptr)
      endWaiting(oldestPid, *oldest, "it made way for a new one");

    ssh_session session = ssh_new();
    if (session == nullptr) {
      close(fd);
      continue;
    }
    if (ssh_bind_accept_fd(mBind, session, fd) != SSH_OK) {
      Log::write("cannot accept a connection: %s", ssh_get_error(mBind));
      // The session owns the socket only once it has taken it.
      if (ssh_get_fd(session) != fd) close(fd);
      ssh_free(session);
      continue;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
      Log::write("cannot serve a connection: %s", std::strerror(errno));
      ssh_free(session);
      continue;
    }
    if (pid == 0) return serveInChild(session, parent);
    Log::write("connection %d accepted", static_cast<int>(pid));
    mConnections[pid] = Served{nowMs(), ++mAccepted, false, false};
    ssh_free(session);
  }
}

int Server::serveInChild(ssh_session session, pid_t parent)
{
  // The connection's process: it dies with the listener.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) std::_Exit(1);
  close(mSignals);
  mSignals = -1;
  close(mLoginReports[0]);
  mLoginReports[0] = -1;
  ssh_bind_free(mBind);
  mBind = nullptr;
  mConnections.clear();
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  const int code = Connection::serve(session, mLogin, mLoginReports[1]);
  ssh_free(session);
  return code;
}

void Server::readLoginReports()
{
  pid_t pid = 0;
  // Each report is one pid, written at once, so it arrives whole.
  while (read(mLoginReports[0], &pid, sizeof pid) == static_cast<ssize_t>(sizeof pid)) {
    const auto found = mConnections.find(pid);
    if (found != mConnections.end()) found->second.loggedIn = true;
  }
}

int Server::endOverdueLogins()
{
  // A login reported just now saves its connection.
  readLoginReports();
  const long now = nowMs();
  long next = -1;
  for (auto& [pid, served] : mConnections) {
    if (served.loggedIn || served.ending) continue;
    const long due = served.acceptedMs + mLoginGraceMs;
    if (due <= now) {
      endWaiting(pid, served, "its login grace time is over");
    } else if (next < 0 || due - now < next) {
      next = due - now;
    }
  }
  return static_cast<int>(next);
}

void Server::endWaiting(pid_t pid, Served& served, const char* why)
{
  // Before its login a connection has no sftp-server, so nothing is left
  // behind when its process is killed outright.
  kill(pid, SIGKILL);
  served.ending = true;
  Log::write("connection %d ended without a login: %s", static_cast<int>(pid), why);
}

void Server::reap()
{
  for (;;) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid <= 0) {
      if (pid < 0 && errno == EINTR) continue;
      return;
    }
    if (mConnections.erase(pid) != 0) Log::write("connection %d ended", static_cast<int>(pid));
  }
}

int Server::stopAll()
{
  ssh_bind_free(mBind);
  mBind = nullptr;
  for (const auto& [pid, served] : mConnections)
    if (pid > 0) kill(pid, SIGTERM);
  const long deadline = nowMs() + kStopGraceMs;
  bool killed = false;
  for (;;) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid > 0) {
      mConnections.erase(pid);
      continue;
    }
    // No child of any kind left: every connection and every sftp-server
    // that came back to this process is gone.
    if (pid < 0 && errno == ECHILD) return 0;
    if (!killed && nowMs() >= deadline) {
      killed = true;
      Log::write("%zu connections did not end; killing them", mConnections.size());
      for (const auto& [left, served] : mConnections)
        if (left > 0) kill(left, SIGKILL);
    }
    pollfd wait{mSignals, POLLIN, 0};
    poll(&wait, 1, kStopPollMs);
    signalfd_siginfo info;
    while (read(mSignals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
  }
}

}  // namespace nsftp
