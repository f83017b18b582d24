// The viewer's clipboard, behind this process's URP endpoint, and the peer
// computer's clipboard in a process of its own (clipboard_peer), over the
// binary channel between them: a text and a picture copied on either side
// paste on the other with the same bytes. Both clipboards are in-memory
// bindings; a paste on this side runs on a thread of its own while this
// one keeps the endpoint's queue going, and the peer's paste is awaited the
// same way.
#include "remoteAccess/support/UrpEndpointFixture.h"

#include "block_device/support/StreamTesting.h"
#include "clipboard/support/ClipboardTesting.h"
#include "support/PeerProcess.h"

#include "clipboard/ClipboardFormats.h"
#include "clipboard/ClipboardServer.h"
#include "clipboard/MemoryClipboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

using service::testing::UrpEndpointFixture;

std::string hexOf(const std::string& bytes)
{
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A picture as a desktop's application puts it on the clipboard: a 32-bit
// bottom-up BMP of 200 × 180 pixels, over two of the stream's blocks.
std::string picture()
{
  const int width = 200;
  const int height = 180;
  const std::uint32_t pixels = static_cast<std::uint32_t>(width * height * 4);
  std::string bmp;
  const auto put = [&bmp](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bmp += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  bmp += "BM";
  put(14 + 40 + pixels, 4);
  put(0, 4);
  put(14 + 40, 4);
  put(40, 4);
  put(width, 4);
  put(height, 4);
  put(1, 2);
  put(32, 2);
  put(0, 4);
  put(pixels, 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) put(0xFF000000u | (x * 255 / width) << 16 | (y * 255 / height) << 8 | (x ^ y), 4);
  return bmp;
}

class UrpClipboardAcrossProcesses : public UrpEndpointFixture {
protected:
  // This side's paste of `format`, with the endpoint's queue kept going.
  std::optional<std::string> pasteHere(service::MemoryClipboard& memory, const std::string& format)
  {
    std::optional<std::string> pasted;
    std::atomic<bool> done{false};
    std::thread paster([&] {
      pasted = memory.applicationPastes(format);
      done = true;
    });
    waitUntil([&] { return done.load(); }, 60000);
    paster.join();
    return pasted;
  }
  // Whether the peer's clipboard comes to offer `offered` (its answer to
  // "formats"), asked again after each pause of the endpoint's queue.
  static bool offersThere(sl::testing::PeerProcess& peer, const std::string& offered)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(cLimitMs);
    while (peer.ask("formats", "formats") != offered) {
      if (std::chrono::steady_clock::now() >= end) return false;
      pumpFor(10);
    }
    return true;
  }
  // The peer's paste of `format`: its answer line, with the endpoint's
  // queue kept going while the peer fetches the bytes from this side.
  static std::string pasteThere(sl::testing::PeerProcess& peer, const std::string& format)
  {
    const std::size_t mark = peer.send("paste " + format);
    std::string answer;
    waitUntil(
        [&] {
          answer = peer.answerSince(mark, "pasted " + format);
          if (answer.empty()) answer = peer.answerSince(mark, "nothing " + format);
          return !answer.empty();
        },
        60000);
    return answer;
  }
};

TEST_F(UrpClipboardAcrossProcesses, TextAndAPictureCopiedOnEitherSidePasteOnTheOther)
{
  service::testing::MemoryClipboardSeam seam;
  endEndpoint();
  makeEndpoint();
  auto* ownMemory = dynamic_cast<service::MemoryClipboard*>(
      dynamic_cast<service::ClipboardServer*>(endpoint->localClipboard()->object().get())->systemClipboard().get());
  ASSERT_NE(ownMemory, nullptr);
  sl::testing::PeerProcess peer(CLIPBOARD_PEER_EXE, {});
  const unsigned short port = peer.listeningPort();
  ASSERT_NE(port, 0) << peer.allOutput();
  endpoint->connectClipboard(local(port, "peer/SystemClipboard"));
  ASSERT_TRUE(waitUntil([&] { return endpoint->remoteClipboard()->isConnected(); })) << peer.allOutput();

  struct Copy {
    const char* what;
    const char* format;
    std::string bytes;
  };
  const Copy copies[] = {
      {"text", service::ClipboardFormats::TEXT_FORMAT, "Hallo vom anderen Rechner, Gr\xC3\xBC\xC3\x9F" "e"},
      {"picture", service::ClipboardFormats::BITMAP_FORMAT, picture()},
  };
  for (const Copy& c : copies) {
    SCOPED_TRACE(c.what);
    // Copied on the peer: offered here by reference, the paste fetches it.
    endpoint->snapshotRemoteClipboard();
    endpoint->snapshotLocalClipboard();
    const std::string copied = peer.ask("copy " + std::string(c.format) + " " + hexOf(c.bytes), "copied ");
    ASSERT_EQ(copied, "copied " + std::string(c.format) + " " + std::to_string(c.bytes.size()));
    ASSERT_TRUE(waitUntil([&] { return endpoint->hasRemoteClipboardChanged(); }));
    endpoint->offerRemoteClipboardLocal();
    ASSERT_TRUE(ownMemory->placedByReference());
    const std::optional<std::string> here = pasteHere(*ownMemory, c.format);
    ASSERT_TRUE(here);
    EXPECT_TRUE(*here == c.bytes) << here->size() << " bytes pasted of " << c.bytes.size();

    // Copied here: offered there by reference, the peer's paste fetches it.
    endpoint->snapshotRemoteClipboard();
    endpoint->snapshotLocalClipboard();
    ownMemory->applicationCopies({{c.format, service::testing::bytes(c.bytes)}});
    ASSERT_TRUE(waitUntil([&] { return endpoint->hasLocalClipboardChanged(); }));
    endpoint->offerLocalClipboardRemote();
    const std::string offered = "formats " + std::string(c.format) + " " + service::ClipboardFormats::TIREM_PRESERVED;
    ASSERT_TRUE(offersThere(peer, offered)) << peer.allOutput();
    const std::string there = pasteThere(peer, c.format);
    EXPECT_TRUE(there == "pasted " + std::string(c.format) + " " + hexOf(c.bytes))
        << there.substr(0, 120) << (there.size() > 120 ? "…" : "") << "\n"
        << peer.allOutput().substr(0, 4000);
  }
  endEndpoint();
  EXPECT_EQ(peer.quit(), 0) << peer.allOutput().substr(0, 4000);
}

}  // namespace
