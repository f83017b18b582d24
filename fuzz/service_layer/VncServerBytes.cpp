// What a VNC server sends reaches the viewer endpoint from the other end of
// a forwarded port: any bytes, the handshake included. A loopback server of
// the target writes the input and closes; the endpoint must end the attempt
// (or the session) without a fault, reading and painting only inside its
// framebuffer and image, and allocating no framebuffer over its limit.
#include "delegate/bind_w_args.h"
#include "log/FullLog.h"
#include "private/TiremCoreApplication.h"
#include "remoteAccess/vnc/VncRemoteAccessEndpoint.h"
#include "service/ServiceRepository.h"
#include "support/FakeNetwork.h"
#include "threading/Post.h"
#include "transport/Url.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::atomic<bool> gEnded{false};

// The endpoint's failure line ("Connection to address ... failed due to")
// ends every attempt and session; the line comes after its source and head.
void watchLines(int, const std::string& text)
{
  if (text.find("Connection to address ") != std::string::npos) gEnded = true;
}

int gPort = 0;

// Every forwarding points at the target's own server.
class DirectNetwork : public service::testing::FakeNetwork {
public:
  void addLocalPortForwarding(const sl::Url&, const OnListening& onListening, const OnError&) override
  {
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
        hx::delegate::bind_w_args(onListening, sl::Url("127.0.0.1", static_cast<unsigned>(gPort)))));
  }
};

struct Setting {
  Setting()
  {
    service::VncRemoteAccessEndpoint::setNetworkTimeoutSeconds(1);
    // A geometry the input declares sizes the framebuffer and its image, up
    // to 512 MB each under the program's limit. The one in eight inputs
    // that declare more than 4 million pixels took two thirds of a run's
    // time (13 ms each), most of it the sanitizer's shadow of those two.
    // Under this lower limit the endpoint's own check refuses them as it
    // refuses any too large framebuffer; widths and heights up to 65535
    // still come through, with the other side small.
    service::VncRemoteAccessEndpoint::setMaxFramebufferPixels(std::uint64_t{1} << 20);
    hx::log_detail::setLevel(hx::LogProfile);
    hx::log_detail::setLineSink(&watchLines);
    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd, 4);
    socklen_t length = sizeof addr;
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &length);
    gPort = ntohs(addr.sin_port);
    repository.registerType<DirectNetwork>();
  }
  hx::TiremCoreApplication app{"fuzz_VncServerBytes"};
  service::ServiceRepository repository;
  int listenFd = -1;
};

// Writes the bytes to the viewer and closes once the viewer has gone, or a
// second has passed. What the viewer sends stays unread: waiting for its
// hang-up alone wakes this thread once rather than on every message the
// viewer writes, and the bytes it would have read were never looked at.
void serveViewer(int fd, const std::uint8_t* bytes, std::size_t size)
{
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::send(fd, bytes + done, size - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  // The viewer's close (or reset) reports POLLRDHUP, POLLHUP or POLLERR;
  // its data does not wake a poll that asks for none of POLLIN.
  pollfd q{fd, POLLRDHUP, 0};
  ::poll(&q, 1, 1000);
  ::close(fd);
}

// The server's thread lives for the whole run and serves the one viewer of
// each input: a thread made and joined per input costs more than the input.
// It waits in the listening socket itself, so that the viewer's connection
// is the only wake-up it needs; the input's bytes are published before the
// endpoint exists, hence before the viewer can connect.
class Server {
public:
  explicit Server(int listenFd) : mThread([this, listenFd] { run(listenFd); }) {}

  pthread_t nativeHandle() { return mThread.native_handle(); }

  // The bytes stay the caller's until finish returns.
  void start(const std::uint8_t* data, std::size_t size)
  {
    std::lock_guard<std::mutex> lock(mLock);
    mData = data;
    mSize = size;
    mState = State::Waiting;
  }
  // Returns once the viewer of this input has been served and closed, or
  // at once when none came: a viewer that comes later finds no input and is
  // closed unserved.
  void finish()
  {
    std::unique_lock<std::mutex> lock(mLock);
    if (mState == State::Waiting) {
      mState = State::Idle;
      return;
    }
    mChanged.wait(lock, [this] { return mState == State::Idle; });
  }

private:
  // Idle: no input; Waiting: an input whose viewer has not come yet;
  // Serving: its viewer is being served.
  enum class State { Idle, Waiting, Serving };
  void run(int listenFd)
  {
    for (;;) {
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        // A failing accept (out of descriptors) fails the same way until
        // something changes: a millisecond apart, not in a busy loop.
        ::poll(nullptr, 0, 1);
        continue;
      }
      std::unique_lock<std::mutex> lock(mLock);
      if (mState != State::Waiting) {
        ::close(fd);
        continue;
      }
      mState = State::Serving;
      const std::uint8_t* const data = mData;
      const std::size_t size = mSize;
      lock.unlock();
      serveViewer(fd, data, size);
      lock.lock();
      mState = State::Idle;
      mChanged.notify_all();
    }
  }

  std::mutex mLock;
  std::condition_variable mChanged;
  State mState = State::Idle;
  const std::uint8_t* mData = nullptr;
  std::size_t mSize = 0;
  std::thread mThread;
};

#if defined(NORVALE_LIBFUZZER)
// An attempt is a chain of hand-overs between threads: the endpoint's owner
// starts the message thread and waits until it runs, waits for the server's
// bytes after its connect, wakes the message thread to end and joins it.
// On separate CPUs each hand-over wakes an idle (here virtual) CPU, and
// those wake-ups took more of an input's time than all the work did; on one
// CPU a hand-over is a switch between threads. So the owner and the server's
// thread are held on the CPU the owner runs on (the message thread of each
// attempt inherits the owner's CPU), and once a second they are let go for
// one input, so that the scheduler can move them off a CPU that has become
// busy. The threads and their order stay the endpoint's own.
class CpuHold {
public:
  // Without the set of CPUs the process may use, nothing is held.
  CpuHold() { mUsable = ::sched_getaffinity(0, sizeof mAllowed, &mAllowed) == 0; }

  void beforeInput(pthread_t server)
  {
    if (!mUsable) return;
    const auto now = std::chrono::steady_clock::now();
    if (mHeld) {
      if (now < mRelease) return;
      apply(server, mAllowed);
      mHeld = false;
      return;
    }
    const int cpu = ::sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    apply(server, one);
    mHeld = true;
    mRelease = now + std::chrono::seconds(1);
  }

private:
  // Between inputs no message thread exists: these two are all the target's
  // threads (libFuzzer's own stay where the scheduler puts them).
  static void apply(pthread_t server, const cpu_set_t& cpus)
  {
    ::sched_setaffinity(0, sizeof cpus, &cpus);
    ::pthread_setaffinity_np(server, sizeof cpus, &cpus);
  }

  cpu_set_t mAllowed{};
  bool mUsable = false;
  bool mHeld = false;
  std::chrono::steady_clock::time_point mRelease;
};
#endif

}  // namespace

#if defined(NORVALE_LIBFUZZER)
// The peer's screen size sizes the framebuffer and its image (up to 512 MB
// each), and most of an input's time went to the address sanitizer's shadow
// of those two: it clears the shadow of a large allocation by mapping fresh
// pages over it from 64 KB of shadow on, which poisoning and the next access
// then fault in again page by page. Clearing it in place marks the same
// bytes addressable (and the redzones and freed memory poisoned) at about a
// quarter less time per input, for up to 100 MB more of resident shadow.
// The shadow of such an allocation is still new memory each time (the
// sanitizer returns it to the system with the allocation), faulted in 4 KB
// at a time: about 8,000 faults for a 128 MB framebuffer and its image,
// which took most of the time of those inputs. In 2 MB pages the same
// shadow comes in 16 faults, and such an input takes half the time
// (16 rather than 27 ms), for some 250 MB more of resident shadow. What is
// checked stays the same.
extern "C" const char* __asan_default_options()
{
  return "clear_shadow_mmap_threshold=1073741824:no_huge_pages_for_shadow=0";
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  static Setting* setting = new Setting();
  gEnded = false;
  static Server* server = new Server(setting->listenFd);
#if defined(NORVALE_LIBFUZZER)
  static CpuHold* hold = new CpuHold();
  hold->beforeInput(server->nativeHandle());
#endif
  server->start(data, size);
  {
    service::VncRemoteAccessEndpoint endpoint(setting->repository);
    endpoint.connect(sl::Url("vnc://127.0.0.1:5900", "", "fuzzpass", ""));
    // Every step of the attempt reaches this thread as a posted call, which
    // wakes its event loop: it sleeps until the next one comes rather than
    // a fixed millisecond per turn. The timer bounds the wait if none comes.
    bool late = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&late] { late = true; });
    limit.start(5000);
    while (!gEnded && !late) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    endpoint.disconnectAll();
  }
  server->finish();
  // The attempt's last calls to this thread (its success, its failure, a
  // monitor list) may still be queued: they run now, so that the next input
  // starts from an empty queue and none of them reaches it.
  QCoreApplication::processEvents();
  return 0;
}
