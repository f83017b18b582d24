// The content painted on one thread while its events arrive on the RPC
// server's thread: the picture ends equal to the sender's, and the lock
// keeps painting and merging apart (run under ThreadSanitizer too).
#include "BmpContentTesting.h"

#include "bitmap_compression/ScreenLikeFrame.h"
#include "presentation/RPC_Server.h"
#include "support/RpcServerTesting.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using namespace service::bmp_processing;
using service::applicationsharing::ColorFilterUrpAdapter;
using service::testing::BmpContent;
using service::testing::TileSender;
using service::testing::TreeEnd;
using sl::RPC_Server;
using sl::testing::eventually;

constexpr int kPaintRaceW = 192, kPaintRaceH = 128;

TEST(BmpContentThreads, PaintingWhileEventsArriveOnTheServersThreadEndsWithTheSendersPicture)
{
  RPC_Server* home = RPC_Server::Create("A", true, false, false, {},
                                        sl::ChannelAttributes{sl::CB_RPC_SERVER, RPC_Server::cChannelName, {}});
  sl::testing::ServerOnThread copyServer("B");
  ASSERT_TRUE(sl::testing::join(*home, *copyServer.get()));
  ASSERT_TRUE(eventually([&] {
    return home->channelState(copyServer->getId()) == sl::CONNECTOR_GRANTED &&
           copyServer->channelState(home->getId()) == sl::CONNECTOR_GRANTED;
  }));
  SmartPtr<BmpContent> source(new BmpContent(std::string("content")));
  source->setWorkBehaviour(sl::IS_SERVER);
  home->assignObject(source.get());
  SmartPtr<BmpContent> copy;
  TreeEnd tree;
  hx::ErrorID subscribed = hx::sl_WrongState;
  ASSERT_TRUE(hx::testsupport::runOn(copyServer.thread(), [&] {
    copy = SmartPtr<BmpContent>(new BmpContent(std::string("copy")));
    copy->setWorkBehaviour(sl::IS_CLIENT);
    copyServer->assignObject(copy.get());
    copy->ConnectPaintingEvents(tree.root);
    hx::Region covered;
    copy->UpdatePaintingRegion(hx::Point(8, 8), hx::Region(hx::Rect(0, 0, kPaintRaceW, kPaintRaceH)), covered,
                               hx::Region(hx::Rect(0, 0, 400, 300)), 0, ColorFilterUrpAdapter(), true);
    subscribed = copy->subscribe(std::string("A/content"), sl::LifeCycleCfg());
  }));
  ASSERT_EQ(subscribed, hx::NoError);
  ASSERT_TRUE(eventually([&] { return source->getNumberSubscribers() == 1; }));

  std::atomic<bool> done{false};
  std::atomic<int> paints{0};
  std::thread painter([&] {
    hx::Bitmap image(400, 300, false, 0u);
    image.SetClipping(hx::Region(image.GetBounds()));
    while (!done.load()) {
      copy->Paint(image, (paints.load() & 1) != 0);
      ++paints;
    }
  });
  TileSender sender;
  hx::BitmapPtr frame = bmp_testing::screenLikeFrame(kPaintRaceW, kPaintRaceH);
  for (int n = 0; n < 12; ++n) {
    for (int y = 16 * (n % 4); y < 16 * (n % 4) + 40; ++y)
      for (int x = 0; x < kPaintRaceW; ++x) frame->row(y)[x] ^= 0x00030507u * static_cast<std::uint32_t>(n + 1);
    const service::testing::RegionMessage m =
        sender.encode(*frame, n == 0 ? frame->GetBounds() : hx::Rect(0, 16 * (n % 4), kPaintRaceW, 16 * (n % 4) + 48),
                      1 + n % 3);
    if (m.paletteUpdate) source->remoteInvoke(sl::AddressLabel(), &BmpContent::OnUpdatePaletteEvent, *m.paletteUpdate);
    source->remoteInvoke(sl::AddressLabel(), &BmpContent::OnSetRegionEvent, m.compressorId, m.position, m.palette,
                         m.dct, m.paletteMap, m.delta, m.dctMap, m.rawSize, m.payload);
    source->remoteInvoke(sl::AddressLabel(), &BmpContent::OnLockOutputEvent, n % 2 == 0);
  }
  source->remoteInvoke(sl::AddressLabel(), &BmpContent::OnLockOutputEvent, false);
  const bool same = eventually([&] {
    bool equal = false;
    hx::testsupport::runOn(copyServer.thread(),
                           [&] { equal = service::testing::samePicture(copy->mBitmap, sender.bitmap()); });
    return equal;
  });
  done = true;
  painter.join();
  EXPECT_TRUE(same);
  EXPECT_GT(paints.load(), 0);
  EXPECT_GT(tree.takeInvalid().NumRects(), 0);

  hx::testsupport::runOn(copyServer.thread(), [&] {
    copyServer->removeObject(copy.get());
    copy.reset();
  });
  home->removeObject(source.get());
  copyServer.destroy();
  RPC_Server::Destroy(home);
}

}  // namespace
