// The copy job: a remote source read through a file stream between two RPC
// servers, a local source read at once, and the ways a run ends.
#include "clipboard/CopyClipboard.h"

#include "block_device/BlockDeviceStreamServer.h"
#include "block_device/support/StreamTesting.h"
#include "presentation/SerializationContext.h"
#include "support/ClipboardTesting.h"
#include "support/RpcServerTesting.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace service;
using namespace service::testing;
using block_device::testing::patternBytes;
using sl::testing::eventually;
using S = sl::IExternizable::SubscribtionState;

constexpr std::uint32_t cBlock = CopyClipboard::cReadSize;

struct CopyRig : ClipboardRig {
  // A job on peer reading `format` of the holder's content, told to `end`.
  SmartPtr<CopyClipboard> job()
  {
    SmartPtr<CopyClipboard> made(new CopyClipboard());
    made->setEventReceiver(end.get());
    return made;
  }
  hx::ErrorID start(CopyClipboard& job, const ClipboardServer& from, const std::string& format)
  {
    return job.start(peer.get(), from.createWeakReference(), format, from.contentId());
  }
  SmartPtr<JobEnd> end{new JobEnd()};
};

bool finished(const CopyClipboard& job) { return eventually([&] { return job.isDone(); }); }

TEST(CopyClipboard, ARemoteFormatArrivesWhole)
{
  struct Case {
    const char* what;
    std::string content;
  };
  const std::vector<Case> cases = {
      {"shorter than a read", patternBytes(1000, 1)},
      {"an exact multiple of a read, ended by an empty read", patternBytes(2 * cBlock, 2)},
      {"several reads and a rest", patternBytes(3 * cBlock + 17, 3)},
      {"no bytes at all", std::string()},
  };
  CopyRig rig;
  ASSERT_TRUE(rig.joined);
  // Each case has a holder of its own: a holder that goes ends its clients.
  std::vector<SmartPtr<ClipboardServer>> holders;
  for (const Case& c : cases) {
    holders.push_back(rig.holder({{"air:html", bytes(c.content)}}, "Content" + std::to_string(holders.size())));
    const SmartPtr<ClipboardServer>& holder = holders.back();
    SmartPtr<CopyClipboard> job = rig.job();
    EXPECT_EQ(rig.start(*job, *holder, "air:html"), hx::NoError) << c.what;
    ASSERT_TRUE(finished(*job)) << c.what;
    EXPECT_EQ(job->getLastError(), hx::NoError) << c.what;
    EXPECT_TRUE(text(job->data()) == c.content) << c.what << ": " << job->data().size();
    std::uint32_t first = 9, second = 9;
    std::uint64_t done = 0, expected = 0;
    job->getProgress(first, second, done, expected);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 1u) << c.what;
    EXPECT_EQ(done, c.content.size()) << c.what;
    EXPECT_EQ(expected, c.content.size()) << c.what;
  }
  EXPECT_EQ(rig.end->results(), std::vector<hx::ErrorID>(cases.size(), hx::NoError));
  // The receiver hears the end while the job still reports its counts.
  EXPECT_EQ(rig.end->mDoneWhileTold, std::vector<bool>(cases.size(), false));
}

TEST(CopyClipboard, StartingAReadingJobIsRefusedAndADoneJobStartsAfresh)
{
  CopyRig rig;
  ASSERT_TRUE(rig.joined);
  const std::string big = patternBytes(24 * cBlock, 4);
  SmartPtr<ClipboardServer> holder = rig.holder({{"air:text", bytes(big)}, {"air:rtf", bytes("{\\rtf}")}});
  SmartPtr<CopyClipboard> job = rig.job();
  ASSERT_EQ(rig.start(*job, *holder, "air:text"), hx::NoError);
  ASSERT_EQ(job->state(), CopyClipboard::READING);
  EXPECT_EQ(rig.start(*job, *holder, "air:rtf"), hx::sl_WrongState);
  ASSERT_TRUE(finished(*job));
  EXPECT_EQ(job->format(), "air:text");
  EXPECT_TRUE(text(job->data()) == big);
  ASSERT_EQ(rig.start(*job, *holder, "air:rtf"), hx::NoError);
  ASSERT_TRUE(finished(*job));
  EXPECT_EQ(text(job->data()), "{\\rtf}");
  EXPECT_EQ(job->getLastError(), hx::NoError);
}

TEST(CopyClipboard, ALocalSourceFinishesInsideStart)
{
  CopyRig rig;
  ASSERT_TRUE(rig.joined);
  SmartPtr<ClipboardServer> holder = rig.holder({{"air:text", bytes("local")}});
  SmartPtr<CopyClipboard> job = rig.job();
  // Read on the holder's own server: the holder itself answers.
  ASSERT_EQ(job->start(rig.home.get(), holder->createWeakReference(), "air:text", holder->contentId()), hx::NoError);
  EXPECT_EQ(rig.end->results(), std::vector<hx::ErrorID>{hx::NoError});
  EXPECT_TRUE(job->isDone());
  EXPECT_EQ(text(job->data()), "local");
  ASSERT_EQ(job->start(rig.home.get(), holder->createWeakReference(), "air:bitmap", 0), hx::NoError);
  EXPECT_EQ(rig.end->results(), (std::vector<hx::ErrorID>{hx::NoError, hx::hx_WrongFormat}));
}

TEST(CopyClipboard, CancelAbortsTheStreamAndEndsWithTheCancellationAndNoBytes)
{
  CopyRig rig;
  ASSERT_TRUE(rig.joined);
  SmartPtr<ClipboardServer> holder = rig.holder({{"air:text", bytes(patternBytes(40 * cBlock, 5))}});
  SmartPtr<CopyClipboard> job = rig.job();
  ASSERT_EQ(rig.start(*job, *holder, "air:text"), hx::NoError);
  job->cancel();
  EXPECT_TRUE(job->isCanceled());
  ASSERT_TRUE(finished(*job));
  EXPECT_EQ(job->getLastError(), hx::hx_UserCanceldAction);
  EXPECT_EQ(job->data().size(), 0u);
  std::uint32_t first = 0, second = 9;
  std::uint64_t done = 9, expected = 0;
  job->getProgress(first, second, done, expected);
  EXPECT_EQ(second, 0u);
  EXPECT_EQ(done, 0u);
}

TEST(CopyClipboard, AHolderDroppedWhileItsStreamsGoLeavesItsServer)
{
  CopyRig rig;
  ASSERT_TRUE(rig.joined);
  const auto reading = [](const CopyClipboard& job) {
    std::uint32_t first = 0, second = 0;
    std::uint64_t done = 0, expected = 0;
    job.getProgress(first, second, done, expected);
    return done > 0;
  };
  // A cancelled copy has the home server's thread take the holder's file
  // streams apart while this thread drops the holder; rounds give that
  // overlap its chances (a holder touching a stream in its destructor shows
  // under ThreadSanitizer).
  for (int round = 0; round < 10; ++round) {
    const std::string name = "Content" + std::to_string(round);
    SmartPtr<ClipboardServer> holder = rig.holder({{"air:text", bytes(patternBytes(40 * cBlock, round))}}, name);
    SmartPtr<CopyClipboard> job = rig.job();
    // The first pass that has collected bytes waits at its end until the
    // job is cancelled: otherwise the copy may run to its end first (the
    // other 39 reads took some 400 ms, which a loaded machine may well let
    // this thread wait). Later passes go on at once. Only this thread opens
    // the gate, so a pass of its own is cancelled there instead: start's
    // pass goes round again, collecting, when read answers come in while it
    // runs, and held it would stall start until the gate's wait ran out,
    // the copy going on unheld.
    struct Held {
      std::atomic<bool> once{false};
      hx::testsupport::Gate inside, release;
    };
    const auto held = std::make_shared<Held>();
    const std::thread::id tester = std::this_thread::get_id();
    job->setPassEndHook([held, reading, tester](CopyClipboard& j) {
      if (!reading(j) || held->once.exchange(true)) return;
      held->inside.open();
      if (std::this_thread::get_id() == tester) {
        j.cancel();
        return;
      }
      held->release.wait();
    });
    ASSERT_EQ(rig.start(*job, *holder, "air:text"), hx::NoError) << round;
    ASSERT_TRUE(held->inside.wait()) << round;
    ASSERT_TRUE(rig.home->hasObject(name)) << round;
    job->cancel();
    held->release.open();
    holder = nullptr;
    ASSERT_TRUE(finished(*job)) << round;
    // Cancelled, or cut off by its source going first: either way unfinished.
    EXPECT_NE(job->getLastError(), hx::NoError) << round;
    EXPECT_EQ(job->data().size(), 0u) << round;
    EXPECT_FALSE(rig.home->hasObject(name)) << round;
  }
}

TEST(CopyClipboard, AHolderEndingOnAnotherThreadLeavesTheCloseOfItsStreamsToTheServersThread)
{
  CopyRig rig;
  ASSERT_TRUE(rig.joined);
  SmartPtr<ClipboardServer> holder = rig.holder({{"air:text", bytes(patternBytes(40 * cBlock, 9))}});
  SmartPtr<CopyClipboard> job = rig.job();
  ASSERT_EQ(rig.start(*job, *holder, "air:text"), hx::NoError);
  ASSERT_TRUE(job->stream());
  // The peer's stream talks to the holder's stream of the same name.
  const auto* client = dynamic_cast<block_device::BlockDeviceStreamClient*>(job->stream()->getMaster());
  ASSERT_NE(client, nullptr);
  const std::string path = sl::AddressLabel::MergePath(holder->getUrpLocation(), client->getInstanceName());
  SmartPtr<block_device::BlockDeviceStreamServer> served;
  ASSERT_TRUE(eventually([&] {
    // Looked up on the thread that makes and names the streams.
    bool open = false;
    hx::testsupport::runOn(rig.home.thread(), [&] {
      hx::smart_ptr::HoldAlive found;
      served = dynamic_cast<block_device::BlockDeviceStreamServer*>(rig.home->getIExternizableInstance(found, path));
      open = served && served->isOpen();
    });
    return open;
  })) << path;
  // With the server's thread busy, the holder ends here and its clients
  // leave: the stream's close must wait for that thread, where its reads
  // run, instead of running on this one.
  hx::testsupport::Gate release;
  ASSERT_TRUE(hx::testsupport::holdUntilOpened(rig.home.thread(), release));
  holder = nullptr;
  EXPECT_EQ(served->closeCount(), 0u);
  release.open();
  EXPECT_TRUE(eventually([&] { return served->closeCount() == 1u; }));
  ASSERT_TRUE(finished(*job));
  EXPECT_EQ(job->data().size(), 0u);
}

TEST(CopyClipboard, AResultForAnotherTransactionIsIgnored)
{
  CopyRig rig;
  ASSERT_TRUE(rig.joined);
  const std::string content = patternBytes(8 * cBlock, 6);
  SmartPtr<ClipboardServer> holder = rig.holder({{"air:text", bytes(content)}});
  SmartPtr<CopyClipboard> job = rig.job();
  ASSERT_EQ(rig.start(*job, *holder, "air:text"), hx::NoError);
  job->onResultResponse(sl::AddressLabel::CreateTransactionId(), hx::hx_WrongFormat);
  ASSERT_TRUE(finished(*job));
  EXPECT_EQ(job->getLastError(), hx::NoError);
  EXPECT_TRUE(text(job->data()) == content);
}

TEST(CopyClipboard, AFormatPastTheSizeLimitEndsWithoutBytes)
{
  CopyRig rig;
  ASSERT_TRUE(rig.joined);
  SmartPtr<ClipboardServer> holder = rig.holder({{"air:text", bytes(patternBytes(300000, 7))}});
  SmartPtr<CopyClipboard> job = rig.job();
  job->setSizeLimit(200000);
  ASSERT_EQ(rig.start(*job, *holder, "air:text"), hx::NoError);
  ASSERT_TRUE(finished(*job));
  EXPECT_EQ(job->getLastError(), hx::hx_OutOfRessource);
  EXPECT_EQ(job->data().size(), 0u);
  // Exactly at the limit is still whole.
  job->setSizeLimit(300000);
  ASSERT_EQ(rig.start(*job, *holder, "air:text"), hx::NoError);
  ASSERT_TRUE(finished(*job));
  EXPECT_EQ(job->getLastError(), hx::NoError);
  EXPECT_EQ(job->data().size(), 300000u);
}

TEST(CopyClipboard, AnEventArrivingDuringAPassIsActedOn)
{
  CopyRig rig;
  ASSERT_TRUE(rig.joined);
  SmartPtr<ClipboardServer> holder = rig.holder({{"air:text", bytes(patternBytes(16 * cBlock, 8))}});
  SmartPtr<CopyClipboard> job = rig.job();
  // At the end of the first pass that reads, a stream error comes in: it
  // finds that pass running and only counts itself.
  bool delivered = false;
  job->setPassEndHook([&delivered](CopyClipboard& j) {
    if (delivered || j.state() != CopyClipboard::READING) return;
    delivered = true;
    j.onFileStreamIOErrorEvent(0, "ioError", "lost", static_cast<int>(hx::hx_CouldNotReadFile),
                               service::events::NO_PROPERTIES);
  });
  ASSERT_EQ(rig.start(*job, *holder, "air:text"), hx::NoError);
  ASSERT_TRUE(delivered);
  // Acted on before the triggering call returned: the stream is being
  // closed already, without waiting for another event.
  ASSERT_TRUE(job->stream());
  EXPECT_GT(job->stream()->closeCount(), 0u);
  ASSERT_TRUE(finished(*job));
  EXPECT_EQ(job->getLastError(), hx::hx_CouldNotReadFile);
  EXPECT_EQ(job->data().size(), 0u);
}

TEST(CopyClipboard, ASecondRunBegunInsideTheLastStreamsEventOutlivesThatStream)
{
  CopyRig rig;
  ASSERT_TRUE(rig.joined);
  const std::string big = patternBytes(24 * cBlock, 10);
  SmartPtr<ClipboardServer> holder = rig.holder({{"air:text", bytes("first")}, {"air:html", bytes(big)}});
  SmartPtr<CopyClipboard> job = rig.job();
  ASSERT_EQ(rig.start(*job, *holder, "air:text"), hx::NoError);
  ASSERT_TRUE(finished(*job));
  SmartPtr<block_device::BlockDeviceStreamClient> last = job->stream();
  ASSERT_TRUE(last);
  // The next run begins while this thread delivers an event of the last
  // run's stream, as a late "close" of it does on the server's thread.
  sl::SerializationContext& context = sl::SerializationContext::GetSerializationContext();
  context.PushCurrentObject(last.get());
  const hx::ErrorID started = rig.start(*job, *holder, "air:html");
  context.PopCurrentObject();
  ASSERT_EQ(started, hx::NoError);
  EXPECT_EQ(job->state(), CopyClipboard::READING);
  EXPECT_TRUE(last->getChildren().empty());
  // The last stream ends while the new one reads.
  last = nullptr;
  ASSERT_TRUE(finished(*job));
  EXPECT_EQ(job->getLastError(), hx::NoError);
  EXPECT_TRUE(text(job->data()) == big) << job->data().size();
}

TEST(CopyClipboard, AStreamEventWithoutAStreamOfThisRunChangesNothing)
{
  CopyRig rig;
  ASSERT_TRUE(rig.joined);
  SmartPtr<CopyClipboard> job = rig.job();
  job->onFileStreamIOErrorEvent(0, "ioError", "lost", static_cast<int>(hx::hx_CouldNotReadFile),
                                service::events::NO_PROPERTIES);
  job->onFileStreamIOResultEvent(7, service::events::closeEvent, hx::sl_ConnectionClosed);
  job->onReadBytesEvent(7, 0, hx::mem::MemoryAtomList(), false, service::events::NO_PROPERTIES);
  EXPECT_TRUE(job->isIdle());
  EXPECT_EQ(job->getLastError(), hx::NoError);
  EXPECT_TRUE(rig.end->results().empty());
  // The job still runs as new.
  SmartPtr<ClipboardServer> holder = rig.holder({{"air:text", bytes("x")}});
  ASSERT_EQ(rig.start(*job, *holder, "air:text"), hx::NoError);
  ASSERT_TRUE(finished(*job));
  EXPECT_EQ(text(job->data()), "x");
  EXPECT_EQ(rig.end->results(), std::vector<hx::ErrorID>{hx::NoError});
}

TEST(CopyClipboard, AJobDroppedWhileReadingIsToldNothingMore)
{
  CopyRig rig;
  ASSERT_TRUE(rig.joined);
  SmartPtr<ClipboardServer> holder = rig.holder({{"air:text", bytes(patternBytes(40 * cBlock, 9))}});
  SmartPtr<ClipboardClient> source = rig.clientOf(*holder);
  ASSERT_TRUE(source);
  SmartPtr<CopyClipboard> job = rig.job();
  ASSERT_EQ(rig.start(*job, *holder, "air:text"), hx::NoError);
  ASSERT_EQ(job->state(), CopyClipboard::READING);
  EXPECT_EQ(source->listenerCount(), 1u);
  SmartPtr<block_device::BlockDeviceStreamClient> stream = job->stream();
  job = nullptr;
  // A call of the job's still running on the client's thread holds it a
  // moment longer; its end lets go of the listener.
  EXPECT_TRUE(eventually([&] { return source->listenerCount() == 0u; })) << source->listenerCount();
  // The answers still under way reach the stream and no job (ASan watches).
  source->renderDataAsync({"air:text"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(rig.end->results().empty());
}

TEST(CopyClipboard, AReferenceToAnObjectOfAnotherTypeCannotBeResolved)
{
  CopyRig rig;
  ASSERT_TRUE(rig.joined);
  // A remote object beside the clipboards that is no clipboard at all.
  SmartPtr<sl::IExternizable> other(new sl::IExternizable(std::string("other")));
  other->setWorkBehaviour(sl::IS_SERVER);
  rig.home->assignObject(other.get());
  ClipboardRMI::WeakReference reference = other->createWeakReference();
  reference->mType = "UrpClipboard";
  SmartPtr<CopyClipboard> local = rig.job();
  EXPECT_EQ(local->start(rig.home.get(), reference, "air:text", 1), hx::sl_CannotResolveRoute);
  EXPECT_TRUE(local->isDone());
  // Seen from the peer, a stream object is no clipboard either.
  SmartPtr<ClipboardServer> holder = rig.holder({{"air:text", bytes("x")}});
  SmartPtr<block_device::BlockDeviceStreamServer> stream(new block_device::BlockDeviceStreamServer(
      *holder, "h", SmartPtr<block_device::BlockDeviceLCI>(), block_device::SHARE_PROPERTIES(1), false, "fs", false));
  rig.home->assignObject(stream.get());
  SmartPtr<CopyClipboard> remote = rig.job();
  EXPECT_EQ(remote->start(rig.peer.get(), stream->createWeakReference(), "air:text", 1), hx::sl_CannotResolveRoute);
  EXPECT_EQ(rig.end->results(), (std::vector<hx::ErrorID>{hx::sl_CannotResolveRoute, hx::sl_CannotResolveRoute}));
}

}  // namespace
