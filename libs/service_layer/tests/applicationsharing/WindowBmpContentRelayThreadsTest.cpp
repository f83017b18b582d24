// The relay's passes running on their own thread while the relaying content
// receives on its server's thread: every subscriber ends with the source's
// picture, and the content's lock keeps the two apart (run under
// ThreadSanitizer too).
#include "BmpRelayRig.h"

#include "LogCapture.h"
#include "bitmap_compression/ScreenLikeFrame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using service::testing::RelayRig;
using service::testing::showsPicture;
using service::testing::TileSender;

constexpr int kRelayRaceW = 240, kRelayRaceH = 192;

TEST(BmpContentRelayThreads, BroadcastingWhileMessagesArriveEndsWithTheSourcePictureEverywhere)
{
  RelayRig rig(3);
  ASSERT_TRUE(rig.ready) << rig.failure;
  norvale::testing::LogCapture log;
  rig.books->place(hx::Rect(0, 0, kRelayRaceW, kRelayRaceH));
  rig.books->add(rig.viewers[0].channel, 0);
  rig.books->add(rig.viewers[1].channel, 2);
  rig.books->add(rig.viewers[2].channel, 4);

  std::atomic<bool> done{false};
  std::atomic<int> passes{0};
  std::thread relayTimer([&] {
    // The manager's timer: small budgets and credits, then a pass.
    while (!done.load()) {
      rig.books->refill(2000, 1500);
      rig.books->flush();
      ++passes;
    }
  });
  TileSender sender;
  hx::BitmapPtr frame = bmp_testing::screenLikeFrame(kRelayRaceW, kRelayRaceH);
  for (int n = 0; n < 16; ++n) {
    const int top = 12 * n % (kRelayRaceH - 48);
    const hx::Rect area = n == 0 ? frame->GetBounds() : hx::Rect(0, top, kRelayRaceW, top + 48);
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = 0; x < kRelayRaceW; ++x) frame->row(y)[x] ^= 0x00030507u * static_cast<std::uint32_t>(n + 1);
    const service::testing::RegionMessage m = sender.encode(*frame, area, 1 + n % 2);
    rig.post(m);
    if (n == 8) rig.books->move(rig.viewers[1].channel, 2, 1);
    if (n == 10) rig.books->place(hx::Rect(0, 0, kRelayRaceW, kRelayRaceH), {hx::Rect(40, 40, 150, 150)});
  }
  const bool received = sl::testing::eventually([&] { return showsPicture(*rig.relay, sender); });
  done = true;
  relayTimer.join();
  ASSERT_TRUE(received);
  EXPECT_GT(passes.load(), 0);
  rig.books->place(hx::Rect(0, 0, kRelayRaceW, kRelayRaceH));
  std::string difference;
  EXPECT_TRUE(rig.settle(sender, &difference)) << difference;
  EXPECT_TRUE(log.linesWith("had an illegal compressor state").empty());
}

}  // namespace
