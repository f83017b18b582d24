// watchrun: runs one helper program on behalf of the client and stands in for
// it.
//
//   watchrun <helper> [arguments...]
//
// The helper is started with exactly these arguments (no shell, nothing split
// or joined) and takes over watchrun's standard input, output and error.
// SIGTERM and SIGINT sent to watchrun are passed on to the helper; SIGKILL
// to watchrun kills the helper too (its parent-death signal). When the
// process that started watchrun goes away, the helper is asked to end
// (SIGTERM) and, if it has not ended after kParentGoneGraceMs, killed.
// watchrun ends when the helper ends, with the helper's exit status, or 128
// plus the signal number when a signal ended it. It exits with 127 when the
// helper cannot be started and with 64 when no helper is named.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr int kUsageError = 64;
constexpr int kCannotStart = 127;
// How often watchrun looks whether its parent is still there.
constexpr int kParentCheckMs = 100;
// How long a helper may take to end after its parent went away.
constexpr long kParentGoneGraceMs = 3000;

int exitCodeOf(int status)
{
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

long nowMs()
{
  using namespace std::chrono;
  return static_cast<long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

pid_t startHelper(char** argv, int& error)
{
  // The child reports a failed exec through this pipe; a successful exec
  // closes it without a word.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = errno;
    return -1;
  }
  const pid_t supervisor = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    error = errno;
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (pid == 0) {
    close(report[0]);
    // Whoever kills watchrun outright (the client, when the helper ignores
    // SIGTERM) ends the helper with it. Checked after setting it, as
    // watchrun may already be gone.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != supervisor) _exit(kCannotStart);
    // The helper starts with no signal blocked and every signal at its
    // default.
    for (int signal = 1; signal < NSIG; ++signal) std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvp(argv[0], argv);
    const int failure = errno;
    (void)!write(report[1], &failure, sizeof failure);
    _exit(kCannotStart);
  }
  close(report[1]);
  int failure = 0;
  ssize_t got;
  do {
    got = read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    error = failure;
    return -1;
  }
  return pid;
}

// True once the helper has ended; its exit code is then in `code`.
bool helperEnded(pid_t helper, int& code)
{
  int status = 0;
  pid_t result;
  do {
    result = waitpid(helper, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result == helper) {
    code = exitCodeOf(status);
    return true;
  }
  if (result < 0) {
    code = 1;
    return true;
  }
  return false;
}
}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: watchrun <helper> [arguments...]\n");
    return kUsageError;
  }
  const pid_t parent = getppid();

  // The signals are taken from a descriptor, so none can arrive between
  // starting the helper and being ready to pass it on. Dispositions come
  // back to their defaults first: an ignored signal would never reach the
  // descriptor (a shell's background job starts with SIGINT ignored), and an
  // ignored SIGCHLD would let the helper's status get lost.
  for (int signal : {SIGTERM, SIGINT, SIGCHLD}) std::signal(signal, SIG_DFL);
  sigset_t handled;
  sigemptyset(&handled);
  sigaddset(&handled, SIGTERM);
  sigaddset(&handled, SIGINT);
  sigaddset(&handled, SIGCHLD);
  sigprocmask(SIG_BLOCK, &handled, nullptr);
  const int signals = signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signals < 0) {
    std::fprintf(stderr, "watchrun: no signal descriptor: %s\n", std::strerror(errno));
    return kCannotStart;
  }

  int error = 0;
  const pid_t helper = startHelper(argv + 1, error);
  if (helper < 0) {
    std::fprintf(stderr, "watchrun: could not start %s: %s\n", argv[1], std::strerror(error));
    return kCannotStart;
  }

  bool parentGone = false;
  bool killed = false;
  long gracefulDeadline = 0;
  int code = 0;
  for (;;) {
    pollfd wait{signals, POLLIN, 0};
    poll(&wait, 1, kParentCheckMs);
    signalfd_siginfo info;
    while (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT) kill(helper, static_cast<int>(info.ssi_signo));
    }
    if (helperEnded(helper, code)) return code;

    if (!parentGone && getppid() != parent) {
      parentGone = true;
      kill(helper, SIGTERM);
      gracefulDeadline = nowMs() + kParentGoneGraceMs;
    }
    if (parentGone && !killed && nowMs() >= gracefulDeadline) {
      killed = true;
      kill(helper, SIGKILL);
    }
  }
}
