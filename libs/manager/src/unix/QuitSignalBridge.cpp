#include "unix/QuitSignalBridge.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace hx::platform {
namespace {

constexpr std::array<int, 2> cQuitSignals = {SIGTERM, SIGHUP};

// Read by the handler: plain lock-free atomics only.
std::atomic<int> gWriteEnd{-1};
std::atomic<pid_t> gOwner{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

// The handlers that were installed before the bridge, restored at its end.
struct sigaction gPrevious[cQuitSignals.size()];

void onQuitSignal(int signalNumber)
{
  const int savedErrno = errno;
  if (::getpid() != gOwner.load()) {
    // A forked child still running our image: the pipe is its parent's.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
    errno = savedErrno;
    return;
  }
  const int fd = gWriteEnd.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a pending quit; losing this byte is harmless.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

QuitSignalBridge::QuitSignalBridge(std::function<void(int)> quit) : mQuit(std::move(quit))
{
  if (gWriteEnd.load() >= 0) return;  // another bridge serves the process
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  mReadEnd = ends[0];
  gOwner.store(::getpid());
  gWriteEnd.store(ends[1]);

  struct sigaction action = {};
  action.sa_handler = &onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  std::size_t installed = 0;
  for (; installed < cQuitSignals.size(); ++installed) {
    if (::sigaction(cQuitSignals[installed], &action, &gPrevious[installed]) != 0) break;
  }
  if (installed != cQuitSignals.size()) {
    while (installed-- > 0) ::sigaction(cQuitSignals[installed], &gPrevious[installed], nullptr);
    gWriteEnd.store(-1);
    ::close(ends[1]);
    ::close(mReadEnd);
    mReadEnd = -1;
    return;
  }
  mNotifier = std::make_unique<QSocketNotifier>(mReadEnd, QSocketNotifier::Read);
  QObject::connect(mNotifier.get(), &QSocketNotifier::activated, [this] { drain(); });
  mActive = true;
}

QuitSignalBridge::~QuitSignalBridge()
{
  if (!mActive) return;
  for (std::size_t i = 0; i < cQuitSignals.size(); ++i) ::sigaction(cQuitSignals[i], &gPrevious[i], nullptr);
  mNotifier.reset();
  const int writeEnd = gWriteEnd.exchange(-1);
  ::close(writeEnd);
  ::close(mReadEnd);
}

void QuitSignalBridge::drain()
{
  unsigned char bytes[16];
  for (;;) {
    const ssize_t got = ::read(mReadEnd, bytes, sizeof bytes);
    if (got > 0) {
      for (ssize_t i = 0; i < got; ++i) mQuit(bytes[i]);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return;  // empty (EAGAIN) or closed
  }
}

}  // namespace hx::platform
