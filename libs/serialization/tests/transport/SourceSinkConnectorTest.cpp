#include "transport/SourceSinkConnector.h"

#include "graphic/Point.h"
#include "graphic/StatBitArray.h"
#include "presentation/AddressLabel.h"
#include "presentation/SerialScatterGather.h"
#include "support/LogCapture.h"
#include "support/ThreadSupport.h"
#include "threading/CountableEvent.h"
#include "threading/ThreadInfo.h"
#include "time/Clock.h"
#include "transport/VectorIdManager.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using hx::testsupport::Gate;
using hx::testsupport::RunningThread;
using hx::testsupport::runOn;
using hx::threading::ThreadInfo;
using sl::SourceSinkConnector;

std::atomic<std::int64_t> gNowQs{3'000'000'000'000};
std::int64_t drivenClock() { return gNowQs.load(); }

// The wall clock under time_ms, moved by the test in steps under a second.
struct DrivenClock {
  DrivenClock() { hx::time::setWallClock(&drivenClock); }
  ~DrivenClock() { hx::time::setWallClock(nullptr); }
  void advanceMs(int ms)
  {
    for (; ms > 0; ms -= 500) {
      gNowQs += (ms < 500 ? ms : 500) * 1000;
      hx::time::time_ms();
    }
  }
};

// What the multiplexers of a test were told, in order, kept apart from them
// so that it outlives a destroyed one.
struct Journal {
  struct Entry {
    std::string who;
    std::string what;
    int id;
    pthread_t thread;
  };
  void add(const std::string& who, const std::string& what, int id)
  {
    std::lock_guard<std::mutex> hold(lock);
    entries.push_back({who, what, id, pthread_self()});
  }
  std::vector<Entry> of(const std::string& who, const std::string& what)
  {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<Entry> found;
    for (const Entry& e : entries)
      if (e.who == who && e.what == what) found.push_back(e);
    return found;
  }
  std::vector<Entry> all()
  {
    std::lock_guard<std::mutex> hold(lock);
    return entries;
  }
  std::mutex lock;
  std::vector<Entry> entries;
};

class Probe : public SourceSinkConnector {
public:
  Probe(std::string who, sl::ConnectorBehaviour behaviour, std::shared_ptr<Journal> journal,
        const SmartPtr<ThreadInfo>& work = SmartPtr<ThreadInfo>())
      : SourceSinkConnector(sl::ChannelAttributes{behaviour, who, work}), mWho(std::move(who)), mJournal(journal)
  {
  }
  ~Probe() override
  {
    hx::delegate::CallBack::disconnect_all();
    mJournal->add(mWho, "destroyed", getId());
  }

  unsigned int getPendingBytes(sl::PriorityLevel) const override { return 0; }
  void logProfile(sl::PriorityLevel) override {}
  void onAddedConnector(int id) override
  {
    mJournal->add(mWho, "added", id);
    if (mOnAdded) mOnAdded(id);
  }
  void onRemovedConnector(int id, const std::string& name) override
  {
    mJournal->add(mWho, "removed:" + name, id);
    if (mOnRemoved) mOnRemoved(id);
  }
  void onWriteEvent(SmartPtr<sl::SerialScatterGather>& message) override
  {
    std::string bytes;
    hx::mem::MemoryAtomList view;
    message->mBinary.peek(view);
    view.read(bytes, view.size());
    mJournal->add(mWho, "message:" + bytes, message->mChannelId);
    if (mOnMessage) mOnMessage(message);
  }

  std::string mWho;
  std::shared_ptr<Journal> mJournal;
  std::function<void(SmartPtr<sl::SerialScatterGather>&)> mOnMessage;
  std::function<void(int)> mOnAdded;
  std::function<void(int)> mOnRemoved;
};

SmartPtr<sl::SerialScatterGather> messageOf(const std::string& bytes)
{
  SmartPtr<sl::SerialScatterGather> message(new sl::SerialScatterGather());
  message->mBinary.write(bytes);
  return message;
}

int write(SourceSinkConnector& from, const sl::AddressLabel& label, const std::string& bytes)
{
  return (*from.getWriteEvent())(label, messageOf(bytes), SourceSinkConnector::gEmptyEvent);
}

// Waits until `done` holds, working off this thread's queue meanwhile.
bool eventually(const std::function<bool()>& done)
{
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(hx::testsupport::cLimitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs on `thread` and waits: everything queued there before has run.
bool settle(RunningThread& thread)
{
  return runOn(thread.thread, [] {});
}

// ---- channel ids -----------------------------------------------------------------

TEST(VectorIdManager, FreshIdsInOrderAndBlocksOf50)
{
  sl::VectorIdManager ids(10, 100);
  for (int expected = 0; expected < 60; ++expected) ASSERT_EQ(ids.AllocateId(), expected);
  EXPECT_EQ(ids.AllocateId(), 60);
}

TEST(VectorIdManager, ReleasedIdReturnsAfterTheDelayOldestFirst)
{
  DrivenClock clock;
  sl::VectorIdManager ids(10, 100);
  for (int i = 0; i < 10; ++i) ids.AllocateId();
  ids.ReleaseId(7);
  clock.advanceMs(10);
  ids.ReleaseId(3);
  clock.advanceMs(90);
  // 7 may come back once its time lies strictly in the past.
  EXPECT_EQ(ids.AllocateId(), 10);
  clock.advanceMs(1);
  EXPECT_EQ(ids.AllocateId(), 7);
  EXPECT_EQ(ids.AllocateId(), 11);
  clock.advanceMs(10);
  EXPECT_EQ(ids.AllocateId(), 3);
  EXPECT_EQ(ids.AllocateId(), 12);
}

// Every test runs in a process of its own: no multiplexer took an id before.
TEST(SourceSinkConnectorIds, ProcessWideIdsAreDenseAndReusedLate)
{
  DrivenClock clock;
  auto journal = std::make_shared<Journal>();
  std::vector<SmartPtr<Probe>> probes;
  for (int expected = 0; expected < 61; ++expected) {
    probes.emplace_back(new Probe("p", sl::CB_RPC_SERVER, journal));
    ASSERT_EQ(probes.back()->getId(), expected);
  }
  probes[4].reset();
  probes.emplace_back(new Probe("p", sl::CB_RPC_SERVER, journal));
  EXPECT_EQ(probes.back()->getId(), 61);
  clock.advanceMs(1999);
  probes.emplace_back(new Probe("p", sl::CB_RPC_SERVER, journal));
  EXPECT_EQ(probes.back()->getId(), 62);
  clock.advanceMs(2);
  probes.emplace_back(new Probe("p", sl::CB_RPC_SERVER, journal));
  EXPECT_EQ(probes.back()->getId(), 4);
}

// ---- joins and departures --------------------------------------------------------

TEST(SourceSinkConnectorJoin, CommandsRunOnEachSidesWorkThreadAndAreReportedOnce)
{
  auto journal = std::make_shared<Journal>();
  RunningThread threadA("a"), threadB("b");
  SmartPtr<Probe> a(new Probe("a", sl::CB_RPC_SERVER, journal, threadA.thread.getHandle()));
  SmartPtr<Probe> b(new Probe("b", sl::CB_TRANSPORT_CHANNEL, journal, threadB.thread.getHandle()));
  SourceSinkConnector::connect(*a, *b);
  ASSERT_TRUE(eventually([&] { return !journal->of("a", "added").empty() && !journal->of("b", "added").empty(); }));
  SourceSinkConnector::disconnect(*a, *b);
  ASSERT_TRUE(eventually([&] {
    return !journal->of("a", "removed:b").empty() && !journal->of("b", "removed:a").empty();
  }));
  ASSERT_TRUE(settle(threadA) && settle(threadB));

  struct Row {
    const char* who;
    const char* what;
    int id;
    pthread_t thread;
  };
  for (const Row& row : {Row{"a", "added", b->getId(), threadA.thread.getNativeId()},
                         Row{"b", "added", a->getId(), threadB.thread.getNativeId()},
                         Row{"a", "removed:b", b->getId(), threadA.thread.getNativeId()},
                         Row{"b", "removed:a", a->getId(), threadB.thread.getNativeId()}}) {
    const auto entries = journal->of(row.who, row.what);
    ASSERT_EQ(entries.size(), 1u) << row.who << " " << row.what;
    EXPECT_EQ(entries[0].id, row.id) << row.who << " " << row.what;
    EXPECT_TRUE(pthread_equal(entries[0].thread, row.thread)) << row.who << " " << row.what;
  }
  EXPECT_EQ(a->getNumberConnections(), 0);
  EXPECT_TRUE(a->mConnectors.empty());
  EXPECT_TRUE(b->mConnectors.empty());
}

TEST(SourceSinkConnectorJoin, CommandsRunOnTheCallerWhenTheWorkThreadIsGone)
{
  auto journal = std::make_shared<Journal>();
  SmartPtr<ThreadInfo> ended;
  {
    RunningThread gone("gone");
    ended = gone.thread.getHandle();
  }
  SmartPtr<Probe> a(new Probe("a", sl::CB_RPC_SERVER, journal, ended));
  SmartPtr<Probe> b(new Probe("b", sl::CB_RECORDER, journal));
  SourceSinkConnector::connect(*a, *b);
  const auto added = journal->of("a", "added");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_TRUE(pthread_equal(added[0].thread, pthread_self()));
  EXPECT_EQ(a->getConnectedClients(sl::CONNECTOR_BEHAVIOUR_ANY), 1);
  // A delivery towards the ended thread is handed over here instead.
  EXPECT_EQ(write(*b, sl::AddressLabel(-1), "x"), 1);
  EXPECT_EQ(journal->of("a", "message:x").size(), 1u);
}

TEST(SourceSinkConnectorJoin, NothingReachesTheOtherSideOnceDisconnectReturned)
{
  auto journal = std::make_shared<Journal>();
  RunningThread threadB("b");
  SmartPtr<Probe> a(new Probe("a", sl::CB_RPC_SERVER, journal));
  SmartPtr<Probe> b(new Probe("b", sl::CB_TRANSPORT_CHANNEL, journal, threadB.thread.getHandle()));
  SourceSinkConnector::connect(*a, *b);
  ASSERT_TRUE(settle(threadB));
  ASSERT_EQ(write(*a, sl::AddressLabel(-1), "before"), 1);
  ASSERT_TRUE(settle(threadB));

  Gate release;
  ASSERT_TRUE(hx::testsupport::holdUntilOpened(threadB.thread, release));
  SourceSinkConnector::disconnect(*a, *b);
  // b's own removal still waits on its thread.
  EXPECT_TRUE(b->isProcessingChannelCommands());
  EXPECT_EQ(write(*a, sl::AddressLabel(-1), "after"), 0);
  EXPECT_EQ(write(*b, sl::AddressLabel(-1), "after"), 0);
  release.open();
  ASSERT_TRUE(settle(threadB));
  EXPECT_EQ(journal->of("b", "message:before").size(), 1u);
  EXPECT_TRUE(journal->of("b", "message:after").empty());
  EXPECT_TRUE(journal->of("a", "message:after").empty());
  EXPECT_EQ(journal->of("b", "removed:a").size(), 1u);
}

TEST(SourceSinkConnectorJoin, AJoinQueuedBeforeAMessageIsInForceWhenItIsHandled)
{
  auto journal = std::make_shared<Journal>();
  RunningThread threadB("b");
  SmartPtr<Probe> a(new Probe("a", sl::CB_RPC_SERVER, journal));
  SmartPtr<Probe> b(new Probe("b", sl::CB_TRANSPORT_CHANNEL, journal, threadB.thread.getHandle()));
  bool joinedWhenHandled = false;
  b->mOnMessage = [&](SmartPtr<sl::SerialScatterGather>&) { joinedWhenHandled = b->mConnectors.count(a->getId()) == 1; };

  Gate inside, release;
  // The message is written on b's own thread, so it reaches b at once, ahead
  // of the processing run that connect posted there.
  ASSERT_TRUE(threadB.thread
                  .post(hx::testsupport::makeCall([&] {
                    inside.open();
                    release.wait();
                    write(*a, sl::AddressLabel(-1), "m");
                  }))
                  .second);
  ASSERT_TRUE(inside.wait());
  SourceSinkConnector::connect(*a, *b);
  release.open();
  ASSERT_TRUE(settle(threadB));
  ASSERT_EQ(journal->of("b", "message:m").size(), 1u);
  EXPECT_TRUE(joinedWhenHandled);
  const auto entries = journal->all();
  std::vector<std::string> bSaw;
  for (const auto& e : entries)
    if (e.who == "b") bSaw.push_back(e.what);
  EXPECT_EQ(bSaw, (std::vector<std::string>{"added", "message:m"}));
}

// The partner's greeting, sent as soon as its side of the join is in force,
// reaches a multiplexer without a work thread on the partner's thread while
// the joining thread has taken that multiplexer's join off the queue but not
// yet put it in force. Answered there and then, the answer would reach
// nobody: it is handled once the join is in force, and the answer arrives.
TEST(SourceSinkConnectorJoin, AMessageArrivingWhileAnotherThreadRunsTheJoinWaitsUntilItIsInForce)
{
  auto journal = std::make_shared<Journal>();
  RunningThread threadB("b");
  SmartPtr<Probe> a(new Probe("a", sl::CB_RPC_SERVER, journal));
  SmartPtr<Probe> b(new Probe("b", sl::CB_RPC_SERVER, journal, threadB.thread.getHandle()));
  std::atomic<bool> greeted{false};
  b->mOnAdded = [&](int) {
    write(*b, sl::AddressLabel(a->getId()), "hello");
    greeted = true;
  };
  std::atomic<int> answered{-1};
  a->mOnMessage = [&](SmartPtr<sl::SerialScatterGather>&) { answered = write(*a, sl::AddressLabel(b->getId()), "answer"); };

  Gate bGoes;
  ASSERT_TRUE(hx::testsupport::holdUntilOpened(threadB.thread, bGoes));
  // a's main lock, held elsewhere, stops the run of a's commands on the
  // joining thread inside the join, before it is in force.
  Gate locked, unlock;
  std::thread holder([&] {
    a->lock();
    locked.open();
    unlock.wait();
    a->unlock();
  });
  ASSERT_TRUE(locked.wait());
  // b's run is posted to its held thread first, then a's runs here.
  std::thread joiner([&] { SourceSinkConnector::connect(*b, *a); });
  // b's command is queued (and stays so while its thread is held) before a's
  // queue is seen empty: the joining thread has taken a's command.
  const bool taken = eventually([&] { return b->isProcessingChannelCommands() && !a->isProcessingChannelCommands(); });
  bGoes.open();
  const bool sent = taken && eventually([&] { return greeted.load(); });
  unlock.open();
  holder.join();
  joiner.join();
  ASSERT_TRUE(taken);
  ASSERT_TRUE(sent);
  ASSERT_TRUE(settle(threadB));

  std::vector<std::string> aSaw;
  for (const auto& e : journal->all())
    if (e.who == "a") aSaw.push_back(e.what);
  EXPECT_EQ(aSaw, (std::vector<std::string>{"added", "message:hello"}));
  EXPECT_EQ(answered.load(), 1);
  EXPECT_EQ(journal->of("b", "message:answer").size(), 1u);
}

// Whoever sees a partner in a multiplexer's tables (a server asked whether
// a channel is connected) may write to it at once: the partner's slot is
// connected before it shows there. Here a delivery into `a` holds a's slot
// list, so the join taken up by a's thread cannot connect the slot yet; the
// partner must not show meanwhile.
TEST(SourceSinkConnectorJoin, APartnerShowsInTheTablesOnlyOnceItsSlotIsConnected)
{
  auto journal = std::make_shared<Journal>();
  RunningThread threadA("a");
  SmartPtr<Probe> a(new Probe("a", sl::CB_RPC_SERVER, journal, threadA.thread.getHandle()));
  SmartPtr<Probe> holder(new Probe("holder", sl::CB_RPC_SERVER, journal));
  SmartPtr<Probe> b(new Probe("b", sl::CB_RECORDER, journal));
  SourceSinkConnector::connect(*a, *holder);
  ASSERT_TRUE(settle(threadA));
  const auto shows = [&](const Probe& partner) {
    std::lock_guard<const hx::threading::Lockable> hold(*a);
    const int id = partner.getId();
    return id < a->mConnectedMask.width() && a->mConnectedMask.test(static_cast<unsigned>(id), 0);
  };

  Gate inside, release;
  holder->mOnMessage = [&](SmartPtr<sl::SerialScatterGather>&) {
    inside.open();
    release.wait();
  };
  // The holder has no work thread: it is handed the message on the
  // writer's thread, inside a's slot list.
  std::thread writer([&] { write(*a, sl::AddressLabel(holder->getId()), "hold"); });
  const bool entered = inside.wait();
  SourceSinkConnector::connect(*a, *b);
  const bool taken = entered && eventually([&] {
    std::lock_guard<const hx::threading::Lockable> hold(a->mPendingChannels);
    return a->mPendingChannels.empty();
  });
  const bool shownWhileHeld = shows(*b);
  release.open();
  writer.join();
  ASSERT_TRUE(entered);
  ASSERT_TRUE(taken);
  EXPECT_FALSE(shownWhileHeld);

  ASSERT_TRUE(eventually([&] { return shows(*b); }));
  EXPECT_EQ(write(*a, sl::AddressLabel(b->getId()), "at once"), 1);
  EXPECT_EQ(journal->of("b", "message:at once").size(), 1u);
}

TEST(SourceSinkConnectorJoin, OwnDestructionReportsNoDepartureButThePartnerHearsOfIt)
{
  auto journal = std::make_shared<Journal>();
  RunningThread threadA("a");
  SmartPtr<Probe> a(new Probe("a", sl::CB_RPC_SERVER, journal, threadA.thread.getHandle()));
  SmartPtr<Probe> b(new Probe("b", sl::CB_RECORDER, journal));
  SmartPtr<Probe> c(new Probe("c", sl::CB_RECORDER, journal));
  SourceSinkConnector::connect(*a, *b);
  SourceSinkConnector::connect(*a, *c);
  ASSERT_TRUE(settle(threadA));
  ASSERT_EQ(a->getConnectedClients(sl::CB_RECORDER), 2);
  const int aId = a->getId();
  {
    norvale::testing::LogCapture log;
    a.reset();
    EXPECT_TRUE(log.linesWith("have still pending channel commands!").empty());
  }
  EXPECT_TRUE(journal->of("a", "removed:b").empty());
  EXPECT_TRUE(journal->of("a", "removed:c").empty());
  for (const char* who : {"b", "c"}) {
    const auto removed = journal->of(who, "removed:a");
    ASSERT_EQ(removed.size(), 1u) << who;
    EXPECT_EQ(removed[0].id, aId);
  }
  EXPECT_TRUE(b->mConnectors.empty());
  EXPECT_TRUE(c->mConnectors.empty());
}

// ---- delivery --------------------------------------------------------------------

TEST(SourceSinkConnectorDelivery, TheLabelSelectsTheReceivers)
{
  auto journal = std::make_shared<Journal>();
  SmartPtr<Probe> writer(new Probe("w", sl::CB_RPC_SERVER, journal));
  SmartPtr<Probe> lonely(new Probe("lonely", sl::CB_RPC_SERVER, journal));
  SmartPtr<Probe> server(new Probe("s", sl::CB_RPC_SERVER, journal));
  SmartPtr<Probe> channel(new Probe("t", sl::CB_TRANSPORT_CHANNEL, journal));
  SmartPtr<Probe> recorder(new Probe("r", sl::CB_RECORDER, journal));
  for (Probe* p : {server.get(), channel.get(), recorder.get()}) SourceSinkConnector::connect(*writer, *p);

  hx::StatBitArray set(hx::Point(32, 1));
  set.Set(static_cast<unsigned>(server->getId()), 0u);
  set.Set(static_cast<unsigned>(recorder->getId()), 0u);
  sl::AddressLabel excludedSingle(channel->getId());
  excludedSingle.ExcludeChannel(channel->getId());

  struct Case {
    const char* name;
    Probe* from;
    sl::AddressLabel label;
    std::vector<std::string> receivers;
  };
  const std::vector<Case> cases = {
      {"all", writer.get(), sl::AddressLabel(-1, static_cast<sl::ConnectorBehaviour>(0xFFFFFFFF)), {"s", "t", "r"}},
      {"recorders", writer.get(), sl::AddressLabel(-1, static_cast<sl::ConnectorBehaviour>(0x18)), {"r"}},
      {"not recorders", writer.get(), sl::AddressLabel(-1, static_cast<sl::ConnectorBehaviour>(0xFFFFFFE7)),
       {"s", "t"}},
      {"nothing joined", lonely.get(), sl::AddressLabel(-1), {}},
      {"single excluded", writer.get(), excludedSingle, {}},
      {"single", writer.get(), sl::AddressLabel(channel->getId()), {"t"}},
      {"set", writer.get(), sl::AddressLabel(set, 0u), {"s", "r"}},
  };
  for (const Case& c : cases) {
    journal->entries.clear();
    EXPECT_EQ(write(*c.from, c.label, c.name), static_cast<int>(c.receivers.size())) << c.name;
    std::vector<std::string> got;
    for (const auto& e : journal->all()) {
      EXPECT_EQ(e.what, std::string("message:") + c.name);
      got.push_back(e.who);
    }
    std::sort(got.begin(), got.end());
    std::vector<std::string> expected = c.receivers;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << c.name;
  }
}

TEST(SourceSinkConnectorDelivery, ReceiversGetTheirOwnCopyOnTheirOwnThread)
{
  auto journal = std::make_shared<Journal>();
  RunningThread threadR("r");
  SmartPtr<Probe> writer(new Probe("w", sl::CB_RPC_SERVER, journal));
  SmartPtr<Probe> direct(new Probe("direct", sl::CB_TRANSPORT_CHANNEL, journal));
  SmartPtr<Probe> threaded(new Probe("threaded", sl::CB_TRANSPORT_CHANNEL, journal, threadR.thread.getHandle()));
  SmartPtr<Probe> squeezer(new Probe("squeezer", sl::CB_TRANSPORT_CHANNEL, journal));
  SourceSinkConnector::connect(*writer, *direct);
  SourceSinkConnector::connect(*writer, *threaded);
  SourceSinkConnector::connect(*writer, *squeezer);
  ASSERT_TRUE(settle(threadR));

  // One receiver eats its buffer, another compresses it: neither touches
  // the writer's bytes nor the third receiver's.
  direct->mOnMessage = [](SmartPtr<sl::SerialScatterGather>& m) { m->mBinary.pop_front(m->mBinary.size()); };
  squeezer->mOnMessage = [](SmartPtr<sl::SerialScatterGather>& m) {
    z_stream stream{};
    ASSERT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
    EXPECT_EQ(m->mBinary.compress(&stream, Z_SYNC_FLUSH), 0);
    deflateEnd(&stream);
  };
  Gate release;
  ASSERT_TRUE(hx::testsupport::holdUntilOpened(threadR.thread, release));
  const std::string text(5000, 'q');
  SmartPtr<sl::SerialScatterGather> message = messageOf(text);
  SmartPtr<hx::threading::CountableEvent> completion(new hx::threading::CountableEvent(1));
  EXPECT_EQ((*writer->getWriteEvent())(sl::AddressLabel(-1), message, completion), 3);
  // The receivers without a thread have had it before the write returned.
  EXPECT_EQ(journal->of("direct", "message:" + text).size(), 1u);
  EXPECT_EQ(journal->of("squeezer", "message:" + text).size(), 1u);
  EXPECT_TRUE(journal->of("threaded", "message:" + text).empty());
  // One tick for the one posted delivery.
  EXPECT_EQ(completion->getTicks(), 1);
  release.open();
  ASSERT_TRUE(settle(threadR));
  EXPECT_EQ(completion->getTicks(), 0);

  const auto got = journal->of("threaded", "message:" + text);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(pthread_equal(got[0].thread, threadR.thread.getNativeId()));
  EXPECT_TRUE(pthread_equal(journal->of("direct", "message:" + text)[0].thread, pthread_self()));
  std::string left;
  message->mBinary.read(left, message->mBinary.size());
  EXPECT_EQ(left, text);
}

// ---- filters ---------------------------------------------------------------------

TEST(SourceSinkConnectorFilters, CountsFollowJoinsAndDepartures)
{
  auto journal = std::make_shared<Journal>();
  SmartPtr<Probe> hub(new Probe("hub", sl::CB_RPC_SERVER, journal));
  SmartPtr<Probe> r1(new Probe("r1", sl::CB_RECORDER, journal));
  SmartPtr<Probe> r2(new Probe("r2", sl::CB_RECORDER, journal));
  SmartPtr<Probe> channel(new Probe("t", sl::CB_TRANSPORT_CHANNEL, journal));
  for (Probe* p : {r1.get(), r2.get(), channel.get()}) SourceSinkConnector::connect(*hub, *p);
  EXPECT_EQ(hub->getConnectedClients(static_cast<sl::ConnectorBehaviour>(0x18)), 2);
  EXPECT_EQ(hub->getConnectedClients(static_cast<sl::ConnectorBehaviour>(6)), 1);
  EXPECT_EQ(hub->getConnectedClients(sl::CONNECTOR_BEHAVIOUR_ANY), 3);
  SourceSinkConnector::disconnect(*hub, *r1);
  EXPECT_EQ(hub->getConnectedClients(static_cast<sl::ConnectorBehaviour>(0x18)), 1);
  const hx::StatBitArray& recorders = hub->getConnectedClientsMask(static_cast<sl::ConnectorBehaviour>(0x18));
  EXPECT_FALSE(recorders.test(static_cast<unsigned>(r1->getId()), 0));
  EXPECT_TRUE(recorders.test(static_cast<unsigned>(r2->getId()), 0));
  EXPECT_FALSE(recorders.test(static_cast<unsigned>(channel->getId()), 0));
}

TEST(SourceSinkConnectorFilters, MasksWidenAtId32NotAt31)
{
  auto journal = std::make_shared<Journal>();
  std::vector<SmartPtr<Probe>> probes;
  for (int i = 0; i < 33; ++i) probes.emplace_back(new Probe("p", sl::CB_RECORDER, journal));
  ASSERT_EQ(probes[31]->getId(), 31);
  ASSERT_EQ(probes[32]->getId(), 32);
  Probe& hub = *probes[0];
  const hx::StatBitArray& any = hub.getConnectedClientsMask(sl::CONNECTOR_BEHAVIOUR_ANY);
  SourceSinkConnector::connect(hub, *probes[31]);
  EXPECT_EQ(hub.mConnectedMask.width(), 32);
  EXPECT_EQ(any.width(), 32);
  SourceSinkConnector::connect(hub, *probes[32]);
  EXPECT_EQ(hub.mConnectedMask.width(), 64);
  EXPECT_EQ(any.width(), 64);
  // A filter made later takes the connected mask's width.
  EXPECT_EQ(hub.getConnectedClientsMask(static_cast<sl::ConnectorBehaviour>(0x18)).width(), 64);
  EXPECT_EQ(hub.getConnectedClients(static_cast<sl::ConnectorBehaviour>(0x18)), 2);
}

// ---- destruction -----------------------------------------------------------------

TEST(SourceSinkConnectorDestruction, AStuckWorkThreadDelaysTheEndByTheDrivenWaitOnly)
{
  auto journal = std::make_shared<Journal>();
  RunningThread stuck("stuck");
  Gate release;
  ASSERT_TRUE(hx::testsupport::holdUntilOpened(stuck.thread, release));
  SmartPtr<Probe> partner(new Probe("partner", sl::CB_RPC_SERVER, journal));
  SmartPtr<Probe> doomed(new Probe("doomed", sl::CB_TRANSPORT_CHANNEL, journal, stuck.thread.getHandle()));
  SourceSinkConnector::connect(*partner, *doomed);
  ASSERT_EQ(partner->mConnectors.size(), 1u);
  {
    // Every reading of the clock moves it on by 100 ms.
    static std::atomic<std::int64_t> now{4'000'000'000'000};
    hx::time::setWallClock(+[]() -> std::int64_t { return now += 100'000; });
    norvale::testing::LogCapture log;
    doomed.reset();
    hx::time::setWallClock(nullptr);
    EXPECT_EQ(log.linesWith("have still pending channel commands!").size(), 1u);
  }
  // The commands the thread never ran were run by the destructor: the
  // partner no longer knows the multiplexer.
  EXPECT_TRUE(partner->mConnectors.empty());
  EXPECT_EQ(partner->getNumberConnections(), 0);
  release.open();
  ASSERT_TRUE(settle(stuck));
  EXPECT_TRUE(journal->of("doomed", "added").empty());
}

// A probe that counts its frees: the count moves only once every
// destructor, the multiplexer's drain and waits included, has returned.
class FreedProbe : public Probe {
public:
  using Probe::Probe;
  static void operator delete(void* memory)
  {
    ::operator delete(memory);
    ++freed();
  }
  static std::atomic<int>& freed()
  {
    static std::atomic<int> count{0};
    return count;
  }
};

// The departure a posted run reports drops the multiplexer's last smart
// pointer, so the run's own hold is the last reference and the destructor
// runs inside that run, on the work thread. The clock stands still: a
// destructor that waited for the run's tick would never end.
TEST(SourceSinkConnectorDestruction, ALastHoldInsideItsOwnPostedRunEndsItAtOnce)
{
  auto journal = std::make_shared<Journal>();
  Gate inside, release;
  RunningThread work("work");
  SmartPtr<Probe> partner(new Probe("partner", sl::CB_RPC_SERVER, journal));
  SmartPtr<Probe> doomed(new FreedProbe("doomed", sl::CB_TRANSPORT_CHANNEL, journal, work.thread.getHandle()));
  SourceSinkConnector::connect(*partner, *doomed);
  ASSERT_TRUE(settle(work));
  ASSERT_EQ(journal->of("doomed", "added").size(), 1u);
  auto last = std::make_shared<SmartPtr<Probe>>(doomed);
  doomed->mOnRemoved = [last](int) { last->reset(); };
  const int freedBefore = FreedProbe::freed().load();

  DrivenClock clock;
  norvale::testing::LogCapture log;
  ASSERT_TRUE(work.thread
                  .post(hx::testsupport::makeCall([&] {
                    inside.open();
                    release.wait(60'000);
                  }))
                  .second);
  ASSERT_TRUE(inside.wait(60'000));
  SourceSinkConnector::disconnect(*partner, *doomed);
  ASSERT_TRUE(doomed->isProcessingChannelCommands());
  doomed.reset();
  release.open();

  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (FreedProbe::freed().load() == freedBefore && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(FreedProbe::freed().load(), freedBefore + 1);
  const auto destroyed = journal->of("doomed", "destroyed");
  ASSERT_EQ(destroyed.size(), 1u);
  EXPECT_TRUE(pthread_equal(destroyed[0].thread, work.thread.getNativeId()));
  EXPECT_EQ(journal->of("doomed", "removed:partner").size(), 1u);
  EXPECT_TRUE(log.linesWith("have still pending channel commands!").empty());
  EXPECT_TRUE(partner->mConnectors.empty());
  EXPECT_EQ(partner->getNumberConnections(), 0);
}

// A multiplexer that leaves its partners in its own destructor, as a sink
// channel does, and then waits there until its work thread has run the
// separation. The wait reads a relaxed flag, which orders nothing between
// the two threads: a separation that read the dying multiplexer's vtable
// pointer would race its destructors rewriting it.
class SeparatingInItsEndProbe : public FreedProbe {
public:
  SeparatingInItsEndProbe(std::shared_ptr<Journal> journal, const SmartPtr<ThreadInfo>& work,
                          std::atomic<bool>& separated)
      : FreedProbe("doomed", sl::CB_RECORDER, std::move(journal), work), mSeparated(separated)
  {
  }
  ~SeparatingInItsEndProbe() override
  {
    hx::delegate::CallBack::disconnect_all();
    disconnectAll();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!mSeparated.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

private:
  std::atomic<bool>& mSeparated;
};

TEST(SourceSinkConnectorDestruction, ItsWorkThreadSeparatesItWhileItEndsOnAnother)
{
  auto journal = std::make_shared<Journal>();
  RunningThread work("work");
  std::atomic<bool> separated{false};
  SmartPtr<Probe> partner(new Probe("partner", sl::CB_RPC_SERVER, journal));
  partner->mOnRemoved = [&separated](int) { separated.store(true, std::memory_order_relaxed); };
  SmartPtr<Probe> doomed(new SeparatingInItsEndProbe(journal, work.thread.getHandle(), separated));
  SourceSinkConnector::connect(*partner, *doomed);
  ASSERT_TRUE(settle(work));
  ASSERT_EQ(partner->mConnectors.size(), 1u);
  const int freedBefore = FreedProbe::freed().load();

  norvale::testing::LogCapture log;
  doomed.reset();
  EXPECT_TRUE(separated.load());
  EXPECT_EQ(FreedProbe::freed().load(), freedBefore + 1);
  // Only the partner hears of the departure; the work thread ran it, and
  // the destructor had nothing left to run itself.
  const auto removed = journal->of("partner", "removed:doomed");
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_TRUE(pthread_equal(removed[0].thread, work.thread.getNativeId()));
  EXPECT_TRUE(journal->of("doomed", "removed:partner").empty());
  EXPECT_TRUE(log.linesWith("have still pending channel commands!").empty());
  EXPECT_TRUE(partner->mConnectors.empty());
  EXPECT_EQ(partner->getNumberConnections(), 0);
}

TEST(SourceSinkConnectorDestruction, APartnerLetGoDuringASeparationEndsOnlyOnceItIsSeparated)
{
  auto journal = std::make_shared<Journal>();
  SmartPtr<Probe> hub(new Probe("hub", sl::CB_RPC_SERVER, journal));
  SmartPtr<Probe> first(new Probe("first", sl::CB_RECORDER, journal));
  SmartPtr<Probe> second(new Probe("second", sl::CB_RECORDER, journal));
  SourceSinkConnector::connect(*hub, *first);
  SourceSinkConnector::connect(*hub, *second);
  ASSERT_EQ(hub->mConnectors.size(), 2u);
  // The first departure the hub hears of drops the last reference of the
  // partner it has not reached yet.
  const int firstId = first->getId();
  std::string letGo;
  hub->mOnRemoved = [&](int id) {
    if (!letGo.empty()) return;
    SmartPtr<Probe>& other = id == firstId ? second : first;
    letGo = other->mWho;
    other.reset();
  };
  hub->disconnectAll();
  ASSERT_FALSE(letGo.empty());
  const std::string kept = letGo == "first" ? "second" : "first";

  std::vector<std::string> order;
  for (const Journal::Entry& e : journal->all())
    if (e.what != "added") order.push_back(e.who + " " + e.what);
  // Each side hears of the departure once; the one let go ends after the
  // hub's separation from it, not inside the separation of the other.
  EXPECT_EQ(order, (std::vector<std::string>{"hub removed:" + kept, kept + " removed:hub", "hub removed:" + letGo,
                                             letGo + " removed:hub", letGo + " destroyed"}));
  EXPECT_TRUE(hub->mConnectors.empty());
  EXPECT_EQ(hub->getNumberConnections(), 0);
  SmartPtr<Probe>& remaining = kept == "first" ? first : second;
  EXPECT_TRUE(remaining->mConnectors.empty());
  EXPECT_EQ(remaining->getNumberConnections(), 0);
}

// ---- concurrency -----------------------------------------------------------------

TEST(SourceSinkConnectorConcurrency, OppositeSeparationsNeverWaitForEachOther)
{
  auto journal = std::make_shared<Journal>();
  for (bool withThreads : {false, true}) {
    RunningThread threadA("a"), threadB("b");
    SmartPtr<Probe> a(new Probe("a", sl::CB_RPC_SERVER, journal,
                                withThreads ? threadA.thread.getHandle() : SmartPtr<ThreadInfo>()));
    SmartPtr<Probe> b(new Probe("b", sl::CB_TRANSPORT_CHANNEL, journal,
                                withThreads ? threadB.thread.getHandle() : SmartPtr<ThreadInfo>()));
    SmartPtr<Probe> c(new Probe("c", sl::CB_RECORDER, journal));
    for (int round = 0; round < 200; ++round) {
      SourceSinkConnector::connect(*a, *b);
      SourceSinkConnector::connect(*a, *c);
      SourceSinkConnector::connect(*b, *c);
      std::thread one([&] { round % 2 ? a->disconnectAll() : SourceSinkConnector::disconnect(*a, *b); });
      std::thread two([&] { round % 2 ? b->disconnectAll() : SourceSinkConnector::disconnect(*b, *a); });
      one.join();
      two.join();
      SourceSinkConnector::disconnect(*a, *c);
      SourceSinkConnector::disconnect(*b, *c);
    }
    // Each side's last commands may still be on their way between the threads.
    EXPECT_TRUE(eventually([&] {
      return !a->isProcessingChannelCommands() && !b->isProcessingChannelCommands() && a->getConnectedClients(sl::CONNECTOR_BEHAVIOUR_ANY) == 0 &&
             b->getConnectedClients(sl::CONNECTOR_BEHAVIOUR_ANY) == 0 && c->getConnectedClients(sl::CONNECTOR_BEHAVIOUR_ANY) == 0;
    })) << withThreads;
    EXPECT_EQ(a->getNumberConnections() + b->getNumberConnections() + c->getNumberConnections(), 0) << withThreads;
  }
}

TEST(SourceSinkConnectorConcurrency, WritesJoinsAndDeparturesFromFourThreads)
{
  auto journal = std::make_shared<Journal>();
  RunningThread threadA("a"), threadB("b");
  SmartPtr<Probe> hub(new Probe("hub", sl::CB_RPC_SERVER, journal, threadA.thread.getHandle()));
  SmartPtr<Probe> fixed(new Probe("fixed", sl::CB_RECORDER, journal, threadB.thread.getHandle()));
  std::atomic<int> receivedByQuiet{0};
  SmartPtr<Probe> quiet(new Probe("quiet", sl::CB_RECORDER, journal));
  quiet->mOnMessage = [&](SmartPtr<sl::SerialScatterGather>&) { ++receivedByQuiet; };
  SourceSinkConnector::connect(*hub, *fixed);
  ASSERT_TRUE(settle(threadA) && settle(threadB));
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < 300; ++i) {
      SourceSinkConnector::connect(*hub, *quiet);
      SourceSinkConnector::disconnect(*hub, *quiet);
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 300; ++i) write(*hub, sl::AddressLabel(-1), "h");
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 300; ++i) write(*fixed, sl::AddressLabel(-1), "f");
  });
  threads.emplace_back([&] {
    // New masks make new filters while joins and departures change them.
    for (int mask = 0; !stop; mask = (mask + 1) % 64) {
      hub->getConnectedClients(static_cast<sl::ConnectorBehaviour>(0x18));
      hub->getConnectedClientsMask(static_cast<sl::ConnectorBehaviour>(mask));
    }
  });
  for (int i = 0; i < 3; ++i) threads[i].join();
  stop = true;
  threads[3].join();
  EXPECT_TRUE(eventually([&] { return !hub->isProcessingChannelCommands() && !fixed->isProcessingChannelCommands(); }));
  ASSERT_TRUE(settle(threadA) && settle(threadB));
  EXPECT_EQ(hub->getConnectedClients(static_cast<sl::ConnectorBehaviour>(0x18)), 1);
  EXPECT_EQ(journal->of("hub", "message:f").size(), 300u);
  EXPECT_EQ(journal->of("fixed", "message:h").size(), 300u);
  const int afterwards = receivedByQuiet.load();
  write(*hub, sl::AddressLabel(-1), "late");
  EXPECT_EQ(receivedByQuiet.load(), afterwards);
}

}  // namespace
