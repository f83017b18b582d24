// Many clients at once, some of them hostile: a client that sent only part
// of the version string, authenticated clients that never send
// SetEncodings, and clients that ask for the whole screen and then stop
// reading. None of them may hold up an honest viewer; the ones that stop
// reading are dropped with one line each, and the helper's memory stays
// bounded.
#include "support/VncTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// libvncserver's VNC authentication: DES of the challenge with the password.
extern "C" void rfbEncryptBytes(unsigned char* bytes, char* passwd);

namespace nvnc::test {
namespace {

const Rect kCrowdScreen{0, 0, 1920, 1080};
constexpr int kHonestViewers = 20;
// The helper's peak resident memory (VmHWM) with these 27 clients, two of
// which leave a whole raw screen (8 MiB) unread: the framebuffer, the
// library's buffers and three threads per viewer, and at most the unread
// output limit per viewer; about 45 MiB under AddressSanitizer. A helper
// that held a copy of the screen for each client would not stay under it.
// ThreadSanitizer's shadow memory grows with every thread's accesses: there
// the limit is four times as high (about 195 MiB seen).
#ifdef __SANITIZE_THREAD__
constexpr long kPeakMemoryLimitKiB = 4 * 128 * 1024;
#else
constexpr long kPeakMemoryLimitKiB = 128 * 1024;
#endif
const char* const kDropLine = "nrvvncserver: dropped a viewer that left more than";

// A client of the test's own on a plain socket.
class RawClient {
public:
  ~RawClient()
  {
    if (mFd >= 0) close(mFd);
  }

  // `receiveBuffer` > 0 keeps the socket's receive buffer that small.
  bool connect(int port, int receiveBuffer = 0)
  {
    mFd = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) setsockopt(mFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return ::connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }

  bool read(void* data, std::size_t size, int limitMs = 10000)
  {
    auto* out = static_cast<char*>(data);
    while (size > 0) {
      pollfd p = {mFd, POLLIN, 0};
      if (poll(&p, 1, limitMs) <= 0) return false;
      const ssize_t got = ::recv(mFd, out, size, 0);
      if (got <= 0) return false;
      out += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }

  bool write(const std::string& bytes) { return ::send(mFd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }

  // Whether the server still holds the connection: nothing to read yet, or
  // bytes, but not the end of the stream.
  bool open() const
  {
    char byte;
    const ssize_t got = ::recv(mFd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
  }

  // Version 3.8, VNC authentication with `password`, a shared ClientInit
  // and the server's ServerInit read.
  bool handshake(const std::string& password)
  {
    char version[12];
    if (!read(version, 12) || !write("RFB 003.008\n")) return false;
    unsigned char count = 0;
    if (!read(&count, 1) || count == 0) return false;
    std::string types(count, '\0');
    if (!read(types.data(), count) || types.find('\2') == std::string::npos || !write("\2")) return false;
    unsigned char challenge[16];
    if (!read(challenge, 16)) return false;
    std::string key = password;
    rfbEncryptBytes(challenge, key.data());
    unsigned char result[4];
    if (!write(std::string(reinterpret_cast<char*>(challenge), 16)) || !read(result, 4) ||
        std::memcmp(result, "\0\0\0\0", 4) != 0 || !write("\1")) {
      return false;
    }
    unsigned char init[24];
    if (!read(init, 24)) return false;
    const std::size_t nameLength = (std::size_t(init[20]) << 24) | (std::size_t(init[21]) << 16) |
                                   (std::size_t(init[22]) << 8) | init[23];
    std::string name(nameLength, '\0');
    return read(name.data(), nameLength);
  }

  // SetEncodings with Raw alone and a request for the whole screen.
  bool requestRawScreen()
  {
    const std::string encodings("\x02\x00\x00\x01\x00\x00\x00\x00", 8);
    const std::string request("\x03\x00\x00\x00\x00\x00\x07\x80\x04\x38", 10);
    return write(encodings) && write(request);
  }

private:
  int mFd = -1;
};

long peakMemoryKiB(pid_t pid)
{
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

std::size_t countOf(const std::string& text, const std::string& part)
{
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(Crowd, HostileClientsHoldUpNoHonestViewer)
{
  ASSERT_TRUE(Xvfb::get().ready());
  TestWindow window({300, 200, 640, 400});
  ASSERT_TRUE(window.ready());
  window.paint(2);
  HelperProcess helper;
  ASSERT_TRUE(helper.startListening({}));
  const Picture screen = rootPicture(kCrowdScreen);

  // Two ask for the whole screen in Raw and never read it.
  std::vector<std::unique_ptr<RawClient>> hostile;
  for (int i = 0; i < 2; ++i) {
    auto client = std::make_unique<RawClient>();
    ASSERT_TRUE(client->connect(helper.port(), 4096));
    ASSERT_TRUE(client->handshake(HelperProcess::kPassword));
    ASSERT_TRUE(client->requestRawScreen());
    hostile.push_back(std::move(client));
  }
  // Two authenticate and then say nothing.
  for (int i = 0; i < 2; ++i) {
    auto client = std::make_unique<RawClient>();
    ASSERT_TRUE(client->connect(helper.port()));
    ASSERT_TRUE(client->handshake(HelperProcess::kPassword));
    hostile.push_back(std::move(client));
  }
  // Three send part of the version string.
  for (int i = 0; i < 3; ++i) {
    auto client = std::make_unique<RawClient>();
    ASSERT_TRUE(client->connect(helper.port()));
    char version[12];
    ASSERT_TRUE(client->read(version, 12));
    ASSERT_TRUE(client->write("RFB 003."));
    hostile.push_back(std::move(client));
  }

  // The honest viewers come one after the other and all stay.
  std::vector<std::unique_ptr<Viewer>> viewers;
  std::chrono::steady_clock::duration slowest{};
  for (int i = 0; i < kHonestViewers; ++i) {
    SCOPED_TRACE("viewer " + std::to_string(i));
    auto viewer = std::make_unique<Viewer>();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(viewer->connect(helper.port(), HelperProcess::kPassword, "raw"));
    // The picture is compared after each update alone: a copy of the
    // whole screen at every look would slow the viewer it looks at.
    int seen = 0;
    ASSERT_TRUE(eventually(
        [&] {
          const int updates = viewer->updates();
          if (updates == seen) return false;
          seen = updates;
          return viewer->picture() == screen;
        },
        30000));
    slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
    viewers.push_back(std::move(viewer));
  }
  // No viewer waited for a hostile client to be let go: the library serves
  // each client on a thread of its own and ends one that stalls inside a
  // message only at its read time-out (20 s), so the silent and half-greeted
  // clients are all still connected now that every viewer has its picture.
  for (std::size_t i = 2; i < hostile.size(); ++i) EXPECT_TRUE(hostile[i]->open()) << "hostile client " << i;

  RecordProperty("slowestFirstFrameMs",
                 std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()));

  // A change reaches every one of them, the silent clients still there.
  window.paint(3);
  const Picture changed = rootPicture(kCrowdScreen);
  ASSERT_NE(changed, screen);
  for (int i = 0; i < kHonestViewers; ++i) {
    EXPECT_TRUE(eventually([&] { return viewers[i]->picture() == changed; })) << "viewer " << i;
  }

  // The two that stopped reading go, with one line each.
  EXPECT_TRUE(eventually([&] { return countOf(helper.errorOutput(), kDropLine) == 2; })) << helper.errorOutput();
  for (const auto& viewer : viewers) EXPECT_TRUE(viewer->alive());
  const long peak = peakMemoryKiB(helper.pid());
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, kPeakMemoryLimitKiB);
  RecordProperty("helperPeakMemoryKiB", std::to_string(peak));

  helper.write("stop\n");
  EXPECT_EQ(helper.wait(), 0);
  EXPECT_EQ(countOf(helper.errorOutput(), kDropLine), 2u) << helper.errorOutput();
  EXPECT_EQ(helper.errorOutput().find("Sanitizer"), std::string::npos) << helper.errorOutput();
}

}  // namespace
}  // namespace nvnc::test
