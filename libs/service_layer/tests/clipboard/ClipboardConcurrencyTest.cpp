// The computer's clipboard server under requests of a peer, local clipboard
// changes, pastes that run the render job and the progress timer at once
// (run under ThreadSanitizer by `make tsan`).
#include "support/ClipboardTesting.h"

#include "block_device/support/StreamTesting.h"
#include "clipboard/CopyClipboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace service;
using namespace service::testing;
using block_device::testing::patternBytes;
using sl::testing::eventually;
using S = sl::IExternizable::SubscribtionState;

constexpr int cRounds = 40;

TEST(ClipboardConcurrency, RequestsChangesPastesAndTicksRunTogether)
{
  MemoryClipboardSeam seam;
  ClipboardRig rig;
  ASSERT_TRUE(rig.joined);
  SmartPtr<ClipboardServer> system(new ClipboardServer(rig.peer.get(), "SystemClipboard"));
  auto* memory = dynamic_cast<MemoryClipboard*>(system->systemClipboard().get());
  ASSERT_NE(memory, nullptr);
  SmartPtr<ClipboardServer> holder =
      rig.holder({{"air:text", bytes(patternBytes(3 * CopyClipboard::cReadSize, 3))}, {"air:html", bytes("<p>")}});
  // A client of the computer's clipboard on the other side.
  hx::smart_ptr::HoldAlive hold;
  const auto made = rig.home->createRawPtr(hold, system->createWeakReference(), sl::LifeCycleCfg());
  SmartPtr<ClipboardClient> asking(dynamic_cast<ClipboardClient*>(made.second));
  ASSERT_TRUE(asking);
  asking->subscribe(sl::LifeCycleCfg());
  ASSERT_TRUE(eventually([&] { return (asking->getSubscribtionState() & S::SUBSCRIBED) != 0; }));
  SmartPtr<RecordingListener> answers(new RecordingListener());
  asking->subscribeClipboardEvents(answers.get());

  std::atomic<int> asked{0};
  std::thread requests([&] {
    for (int i = 0; i < cRounds; ++i) {
      asking->renderDataAsync({"air:text"});
      asking->getClipboardDataAsync("air:html");
      asked += 2;
    }
  });
  std::thread changes([&] {
    for (int i = 0; i < cRounds; ++i) memory->applicationCopies({{"air:html", bytes("<p>" + std::to_string(i))}});
  });
  // Pastes meet the local copies in any order: a copy made meanwhile may
  // replace the content a paste asked for, so their outcome varies.
  for (int i = 0; i < cRounds / 4; ++i) {
    system->setClipboardRef(holder->formats(), holder->contentId(), holder->createWeakReference());
    (void)memory->applicationPastes("air:text");
    system->fireProgressEvent();
  }
  requests.join();
  changes.join();
  // Once the others are done, the server still serves a paste by reference.
  system->setClipboardRef(holder->formats(), holder->contentId(), holder->createWeakReference());
  EXPECT_TRUE(memory->applicationPastes("air:text"));
  // Every request is answered once, whatever content it met.
  EXPECT_TRUE(eventually([&] {
    return answers->of("result").size() + answers->of("render").size() + answers->of("data").size() ==
           static_cast<std::size_t>(asked.load());
  }));
  asking->unsubscribeClipboardEvents(answers.get());
}

}  // namespace
