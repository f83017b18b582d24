#include "Connection.h"

#include "Log.h"
#include "LoginCheck.h"
#include "SftpServerProcess.h"

#include <libssh/callbacks.h>
#include <libssh/server.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace nsftp {
namespace {

// How long one wait for the connection's events lasts before the loop looks
// at its state again.
constexpr int kPollMs = 500;
// The pipes to sftp-server; larger than the default, so that a transfer
// needs fewer turns.
constexpr int kPipeBytes = 1 << 20;
constexpr std::size_t kReadBytes = 64 * 1024;

// A client's text (a user name, a request name) fit for one log line.
std::string printable(const char* text)
{
  std::string out;
  for (const char* p = text; p != nullptr && *p != '\0' && out.size() < 64; ++p)
    out.push_back(*p >= 0x20 && *p < 0x7f ? *p : '?');
  return out;
}

std::string homeFolder()
{
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return "/";
  return found->pw_dir;
}

struct State {
  ssh_session session = nullptr;
  ssh_event event = nullptr;
  const LoginCheck* login = nullptr;
  int loginReport = -1;
  ssh_channel channel = nullptr;
  int failures = 0;
  bool authenticated = false;
  bool stop = false;
  bool channelClosed = false;
  bool outputEnded = false;
  bool outputWatched = false;
  SftpServerProcess sftp;
  ssh_server_callbacks_struct serverCallbacks{};
  ssh_channel_callbacks_struct channelCallbacks{};
};

State& stateOf(void* userdata) { return *static_cast<State*>(userdata); }

int onPassword(ssh_session, const char* user, const char* password, void* userdata)
{
  State& s = stateOf(userdata);
  if (s.login->accepts(user != nullptr ? user : "", password != nullptr ? password : "")) {
    s.authenticated = true;
    Log::write("password login of \"%s\" accepted", printable(user).c_str());
    // The listener ends connections that do not log in in time; from here
    // on this one is not among them. One write of a pid is atomic on a
    // pipe, so reports of several connections never mix.
    const pid_t self = getpid();
    if (s.loginReport >= 0 && write(s.loginReport, &self, sizeof self) != static_cast<ssize_t>(sizeof self))
      Log::write("cannot report the login to the listener: %s", std::strerror(errno));
    return SSH_AUTH_SUCCESS;
  }
  ++s.failures;
  Log::write("password login of \"%s\" refused (%d of %d)", printable(user).c_str(), s.failures,
             Connection::kMaxLoginFailures);
  // After the last allowed failure the client gets no answer it could try
  // again on: the connection ends here.
  if (s.failures >= Connection::kMaxLoginFailures) shutdown(ssh_get_fd(s.session), SHUT_RDWR);
  return SSH_AUTH_DENIED;
}

int onServerOutput(socket_t fd, int revents, void* userdata)
{
  State& s = stateOf(userdata);
  if ((revents & POLLIN) != 0) {
    char buffer[kReadBytes];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      if (ssh_channel_write(s.channel, buffer, static_cast<uint32_t>(n)) == SSH_ERROR) s.stop = true;
      return 0;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  }
  s.outputEnded = true;
  return 0;
}

int onData(ssh_session, ssh_channel, void* data, uint32_t len, int isStderr, void* userdata)
{
  State& s = stateOf(userdata);
  if (isStderr != 0 || s.sftp.input() < 0) return static_cast<int>(len);
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < len) {
    const ssize_t n = write(s.sftp.input(), bytes + done, len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // sftp-server is gone; its end shows on its output.
      s.sftp.closeInput();
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<int>(len);
}

void onEof(ssh_session, ssh_channel, void* userdata) { stateOf(userdata).sftp.closeInput(); }

void onClose(ssh_session, ssh_channel, void* userdata) { stateOf(userdata).channelClosed = true; }

int onSubsystem(ssh_session, ssh_channel, const char* subsystem, void* userdata)
{
  State& s = stateOf(userdata);
  if (subsystem == nullptr || std::strcmp(subsystem, "sftp") != 0 || s.sftp.started()) {
    Log::write("subsystem \"%s\" refused", printable(subsystem).c_str());
    return 1;
  }
  std::string error;
  if (!s.sftp.start(homeFolder(), error)) {
    Log::write("%s", error.c_str());
    return 1;
  }
  fcntl(s.sftp.input(), F_SETPIPE_SZ, kPipeBytes);
  fcntl(s.sftp.output(), F_SETPIPE_SZ, kPipeBytes);
  if (ssh_event_add_fd(s.event, s.sftp.output(), POLLIN, onServerOutput, &s) != SSH_OK) {
    s.sftp.stop();
    return 1;
  }
  s.outputWatched = true;
  Log::write("sftp subsystem started");
  return 0;
}

int refusePty(ssh_session, ssh_channel, const char*, int, int, int, int, void*)
{
  Log::write("pty request refused");
  return -1;
}

int refuseShell(ssh_session, ssh_channel, void*)
{
  Log::write("shell request refused");
  return 1;
}

int refuseExec(ssh_session, ssh_channel, const char*, void*)
{
  // The command itself is not logged: it may carry anything.
  Log::write("exec request refused");
  return 1;
}

int refuseEnv(ssh_session, ssh_channel, const char* name, const char*, void*)
{
  Log::write("environment request for \"%s\" refused", printable(name).c_str());
  return 1;
}

ssh_channel onSessionChannel(ssh_session session, void* userdata)
{
  State& s = stateOf(userdata);
  if (!s.authenticated || s.channel != nullptr) {
    Log::write("session channel refused");
    return nullptr;
  }
  s.channel = ssh_channel_new(session);
  if (s.channel == nullptr) return nullptr;
  ssh_callbacks_init(&s.channelCallbacks);
  s.channelCallbacks.userdata = &s;
  s.channelCallbacks.channel_data_function = onData;
  s.channelCallbacks.channel_eof_function = onEof;
  s.channelCallbacks.channel_close_function = onClose;
  s.channelCallbacks.channel_subsystem_request_function = onSubsystem;
  s.channelCallbacks.channel_pty_request_function = refusePty;
  s.channelCallbacks.channel_shell_request_function = refuseShell;
  s.channelCallbacks.channel_exec_request_function = refuseExec;
  s.channelCallbacks.channel_env_request_function = refuseEnv;
  // X11, agent forwarding and every other request have no handler, which
  // libssh answers with a refusal.
  ssh_set_channel_callbacks(s.channel, &s.channelCallbacks);
  return s.channel;
}

int onStopSignal(socket_t fd, int, void* userdata)
{
  signalfd_siginfo info;
  while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) stateOf(userdata).stop = true;
  return 0;
}

bool sessionEnded(ssh_session session) { return (ssh_get_status(session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0; }

// sftp-server has ended its output: pass its end on and close the channel.
void finishChannel(State& s)
{
  ssh_event_remove_fd(s.event, s.sftp.output());
  s.outputWatched = false;
  const int status = s.sftp.stop();
  if (s.channel != nullptr && !s.channelClosed) {
    ssh_channel_request_send_exit_status(s.channel, status < 0 ? 255 : status);
    ssh_channel_send_eof(s.channel);
    ssh_channel_close(s.channel);
  }
}

}  // namespace

int Connection::serve(ssh_session session, const LoginCheck& login, int loginReport)
{
  State s;
  s.session = session;
  s.login = &login;
  s.loginReport = loginReport;
  // The callbacks come first: the client's first login request may arrive
  // with the end of the key exchange and is handled inside it.
  ssh_set_auth_methods(session, SSH_AUTH_METHOD_PASSWORD);
  ssh_callbacks_init(&s.serverCallbacks);
  s.serverCallbacks.userdata = &s;
  s.serverCallbacks.auth_password_function = onPassword;
  s.serverCallbacks.channel_open_request_session_function = onSessionChannel;
  ssh_set_server_callbacks(session, &s.serverCallbacks);
  s.event = ssh_event_new();
  if (s.event == nullptr) return 1;
  if (ssh_handle_key_exchange(session) != SSH_OK) {
    Log::write("key exchange failed: %s", ssh_get_error(session));
    ssh_event_free(s.event);
    return 1;
  }
  // From here on a stop signal ends the connection in order, so that its
  // sftp-server is ended and reaped first.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);

  if (stopFd < 0 || ssh_event_add_session(s.event, session) != SSH_OK ||
      ssh_event_add_fd(s.event, stopFd, POLLIN, onStopSignal, &s) != SSH_OK) {
    Log::write("cannot wait for the connection's events");
    ssh_event_free(s.event);
    if (stopFd >= 0) close(stopFd);
    return 1;
  }

  int code = 0;
  for (;;) {
    if (s.stop) {
      Log::write("connection ended by a signal");
      break;
    }
    if (s.failures >= kMaxLoginFailures) {
      Log::write("connection closed after %d refused logins", s.failures);
      code = 1;
      break;
    }
    if (s.outputEnded && s.outputWatched) {
      // The client confirms the channel's close before it is let go, so
      // that it sees an orderly end rather than a dropped connection.
      finishChannel(s);
    }
    if (s.channelClosed || sessionEnded(session)) break;
    if (ssh_event_dopoll(s.event, kPollMs) == SSH_ERROR) {
      // The connection may be gone without its state saying so yet.
      if (sessionEnded(session) || !ssh_is_connected(session)) break;
    }
  }

  if (s.outputWatched) ssh_event_remove_fd(s.event, s.sftp.output());
  ssh_event_remove_fd(s.event, stopFd);
  s.sftp.stop();
  ssh_event_remove_session(s.event, session);
  ssh_event_free(s.event);
  close(stopFd);
  ssh_disconnect(session);
  return code;
}

}  // namespace nsftp
