#include "Server.h"

#include "CommandLine.h"
#include "Connection.h"
#include "Log.h"
#include "LoginCheck.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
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

Server::Server(const CommandLine& options, const LoginCheck& login) : mOptions(options), mLogin(login) {}

Server::~Server()
{
  if (mBind != nullptr) ssh_bind_free(mBind);
  if (mSignals >= 0) close(mSignals);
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
  Log::write("listening on %s:%s", mOptions.address.c_str(), port.c_str());
  return true;
}

int Server::run()
{
  for (;;) {
    pollfd wait[2] = {{ssh_bind_get_fd(mBind), POLLIN, 0}, {mSignals, POLLIN, 0}};
    if (poll(wait, 2, -1) < 0 && errno != EINTR) {
      Log::write("cannot wait for connections: %s", std::strerror(errno));
      stopAll();
      return 1;
    }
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

    ssh_session session = ssh_new();
    if (session == nullptr) continue;
    if (ssh_bind_accept(mBind, session) != SSH_OK) {
      Log::write("cannot accept a connection: %s", ssh_get_error(mBind));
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
    if (pid == 0) {
      // The connection's process: it dies with the listener.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) std::_Exit(1);
      close(mSignals);
      mSignals = -1;
      ssh_bind_free(mBind);
      mBind = nullptr;
      prctl(PR_SET_CHILD_SUBREAPER, 0);
      sigset_t stop;
      sigemptyset(&stop);
      sigaddset(&stop, SIGTERM);
      sigaddset(&stop, SIGINT);
      sigprocmask(SIG_UNBLOCK, &stop, nullptr);
      const int code = Connection::serve(session, mLogin);
      ssh_free(session);
      return code;
    }
    Log::write("connection %d accepted", static_cast<int>(pid));
    mConnections.insert(pid);
    ssh_free(session);
  }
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
  for (pid_t pid : mConnections)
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
      for (pid_t left : mConnections)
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
