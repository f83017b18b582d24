// The process-wide local clipboard and the in-memory binding.
#include "clipboard/ClipboardLCI.h"
#include "clipboard/MemoryClipboard.h"

#include "support/ClipboardTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <thread>

namespace {

using namespace service;
using namespace service::testing;

struct Counting : ClipboardLCI::IClipboardEvent {
  void onClipboardChanged(const SmartPtr<ClipboardLCI>& clipboard, const FormatList& f, unsigned int id) override
  {
    ++changes;
    formats = f;
    lastId = id;
    seenClipboard = clipboard.get();
  }
  void onClipboardReleased(const SmartPtr<ClipboardLCI>&) override { ++releases; }
  int changes = 0;
  int releases = 0;
  unsigned lastId = 0;
  FormatList formats;
  ClipboardLCI* seenClipboard = nullptr;
};

TEST(ClipboardLCI, OneInstanceWhileHeldAndANewOneAfterTheLastReference)
{
  MemoryClipboardSeam seam;
  SmartPtr<ClipboardLCI> first = ClipboardLCI::create();
  SmartPtr<ClipboardLCI> second = ClipboardLCI::create();
  ASSERT_TRUE(first);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(seam.mMade, 1);
  EXPECT_NE(dynamic_cast<MemoryClipboard*>(first.get()), nullptr);
  first = nullptr;
  second = nullptr;
  SmartPtr<ClipboardLCI> third = ClipboardLCI::create();
  EXPECT_EQ(seam.mMade, 2);
  EXPECT_TRUE(third);
}

TEST(ClipboardLCI, AListenerRegisteredTwiceIsOne)
{
  MemoryClipboardSeam seam;
  SmartPtr<ClipboardLCI> clipboard = ClipboardLCI::create();
  auto* memory = dynamic_cast<MemoryClipboard*>(clipboard.get());
  Counting listener;
  clipboard->registerEvents(&listener);
  clipboard->registerEvents(&listener);
  EXPECT_EQ(clipboard->listenerCount(), 1u);
  memory->applicationCopies({{"air:text", bytes("a")}});
  EXPECT_EQ(listener.changes, 1);
  EXPECT_EQ(listener.seenClipboard, clipboard.get());
  clipboard->unregisterEvents(&listener);
  clipboard->unregisterEvents(&listener);
  EXPECT_EQ(clipboard->listenerCount(), 0u);
  memory->applicationCopies({{"air:text", bytes("b")}});
  EXPECT_EQ(listener.changes, 1);
}

// A binding with an operation that runs on after its call returned.
class SlowBinding : public MemoryClipboard {
public:
  // The mark outlives the binding's members: it holds only the counter.
  auto startOperation() { return std::make_unique<PendingOperation>(*this); }
};

TEST(ClipboardLCI, TheDestructorWaitsForAPendingOperation)
{
  {
    SmartPtr<SlowBinding> idle(new SlowBinding());
    EXPECT_FALSE(idle->hasPendingOperations());
    const auto before = std::chrono::steady_clock::now();
    idle = nullptr;
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
  }
  SmartPtr<SlowBinding> busy(new SlowBinding());
  auto operation = busy->startOperation();
  EXPECT_TRUE(busy->hasPendingOperations());
  std::atomic<bool> destroyed{false};
  std::thread dropper([&] {
    busy = nullptr;
    destroyed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(destroyed.load());
  operation.reset();
  dropper.join();
  EXPECT_TRUE(destroyed.load());
}

TEST(MemoryClipboard, PlacementsReportTheirFormatsAndAReferenceCarriesTheMarker)
{
  SmartPtr<MemoryClipboard> clipboard(new MemoryClipboard());
  Counting listener;
  clipboard->registerEvents(&listener);
  clipboard->setClipboardData({{"air:text", bytes("v\0")}, {"air:html", bytes("<b>")}});
  EXPECT_EQ(listener.formats, (FormatList{"air:text", "air:html"}));
  const unsigned firstId = listener.lastId;
  ClipboardRawData raw;
  EXPECT_EQ(clipboard->getClipboardData(raw, "air:html"), hx::NoError);
  EXPECT_EQ(std::string(raw.mData.begin(), raw.mData.end()), "<b>");
  EXPECT_EQ(clipboard->getClipboardData(raw, "air:rtf"), hx::hx_WrongFormat);

  clipboard->setClipboardRef({"air:text", ClipboardFormats::TIREM_PRESERVED});
  EXPECT_EQ(listener.formats, (FormatList{"air:text", "tirem:preserved"}));
  EXPECT_NE(listener.lastId, firstId);
  EXPECT_TRUE(clipboard->placedByReference());
  EXPECT_EQ(clipboard->getClipboardData(raw, "air:text"), hx::hx_WrongFormat);

  // Another application takes over: the program's content is released.
  clipboard->applicationCopies({{"air:url", bytes("http://x")}});
  EXPECT_EQ(listener.releases, 1);
  clipboard->applicationCopies({{"air:url", bytes("http://y")}});
  EXPECT_EQ(listener.releases, 1);
  clipboard->unregisterEvents(&listener);
}

// Answers a rendering with bytes of its own.
struct Renderer : ClipboardLCI::IClipboardEvent {
  void onClipboardRendering(const SmartPtr<ClipboardLCI>& clipboard, const FormatList& formats, bool all) override
  {
    asked = formats;
    renderAll = all;
    pendingDuring = clipboard->hasPendingOperations();
    clipboard->setClipboardData({{formats.front(), bytes("rendered")}});
  }
  FormatList asked;
  bool renderAll = true;
  bool pendingDuring = false;
};

TEST(MemoryClipboard, APasteOfReferenceContentIsRenderedAndIsNoNewContent)
{
  SmartPtr<MemoryClipboard> clipboard(new MemoryClipboard());
  Renderer renderer;
  Counting changes;
  clipboard->registerEvents(&renderer);
  clipboard->registerEvents(&changes);
  clipboard->setClipboardRef({"air:text", ClipboardFormats::TIREM_PRESERVED});
  const int changesBefore = changes.changes;
  EXPECT_EQ(clipboard->applicationPastes("air:text"), std::optional<std::string>("rendered"));
  EXPECT_EQ(renderer.asked, FormatList{"air:text"});
  EXPECT_FALSE(renderer.renderAll);
  EXPECT_TRUE(renderer.pendingDuring);
  EXPECT_FALSE(clipboard->hasPendingOperations());
  EXPECT_EQ(changes.changes, changesBefore);
  EXPECT_TRUE(clipboard->placedByReference());
  EXPECT_EQ(clipboard->applicationPastes("air:html"), std::nullopt);
  clipboard->unregisterEvents(&renderer);
  clipboard->unregisterEvents(&changes);
}

}  // namespace
