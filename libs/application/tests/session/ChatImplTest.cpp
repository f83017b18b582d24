// The local chat over its two server objects, with a server clock the test
// sets: posting times, the sending rule of one posting per interval, what
// stays local, what comes back through the current posting, and shutdown.
#include "domainmodel/session/ChatImpl.h"
#include "service/ServiceRepository.h"
#include "support/ChangeListener.h"
#include "support/FakeRpcService.h"
#include "support/MainThreadQueue.h"
#include "time/LayerTimer.h"
#include "support/KnownInstants.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace application::dm;
using application::testing::FakeRpcService;
using application::testing::MainThreadQueue;

using application::testing::k20140307T090507;
// Longer than several timer rounds of the chat.
constexpr auto kSeveralRounds = std::chrono::milliseconds(4 * ChatImpl::cSendingIntervalMs);

using application::testing::ChangeListener;

class Chatting : public ::testing::Test {
protected:
  Chatting()
  {
    services.registerType("RpcService", SmartPtr<service::Service>(rpc.get()));
    record->setIdentity("ChatRecordOnServer~c1");
    current->setIdentity("CurrentPosting~c1");
    at(0);
    chat = make();
  }
  ~Chatting() override
  {
    if (chat) chat->onShutdownBegin();
    chat.reset();
    main.drain();
  }
  SmartPtr<ChatImpl> make()
  {
    SmartPtr<ChatImpl> made(new ChatImpl());
    made->setIdentity("Chat~c1");
    made->setServiceRepository(&services);
    made->set(current);
    made->set(record);
    made->onCreationDone();
    main.drain();
    return made;
  }
  // The server clock at this many milliseconds after a fixed second.
  void at(long ms) { rpc->serverTime = DateTime(k20140307T090507, 0).addMs(ms); }
  // Runs the queue, also what the chat's timer posts, until `done` holds
  // or the time is up; then tells whether it held.
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::milliseconds(3000))
  {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      main.drain();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Runs the queue for a while; what should not happen then has had time.
  void runFor(std::chrono::milliseconds span) { (void)runUntil([] { return false; }, span); }

  std::string lastSent() const
  {
    const SmartPtr<Posting> last = current->lastPost();
    return last ? last->postingText() : "<none>";
  }
  std::size_t onServer() const { return record->get().size(); }
  static std::vector<std::string> texts(const ChatRecord& record)
  {
    std::vector<std::string> shown;
    for (const auto& entry : record) shown.push_back(entry.second->postingText());
    return shown;
  }
  static std::vector<long> offsets(const ChatRecord& record)
  {
    std::vector<long> ms;
    for (const auto& entry : record)
      ms.push_back(static_cast<long>(entry.first.first.totalMs() - DateTime(k20140307T090507, 0).totalMs()));
    return ms;
  }

  MainThreadQueue main;
  hx::time::LayerTimer timer{16};
  service::ServiceRepository services;
  SmartPtr<FakeRpcService> rpc{new FakeRpcService("home-a")};
  SmartPtr<ChatRecordOnServer> record{new ChatRecordOnServer()};
  SmartPtr<CurrentPosting> current{new CurrentPosting()};
  SmartPtr<ChatImpl> chat;
};

TEST_F(Chatting, AChatIsALocalObjectNamedAfterItsIdentity)
{
  EXPECT_EQ(chat->getType(), "Chat");
  EXPECT_EQ(chat->getVersion(), "1.0");
  EXPECT_EQ(chat->getBehaviour(), LocalObject);
  EXPECT_EQ(chat->identity(), "Chat~c1");
  EXPECT_EQ(chat->usedServerObjects(), (std::deque<Identity>{"ChatRecordOnServer~c1", "CurrentPosting~c1"}));
}

TEST_F(Chatting, PostingsOfOneServerMillisecondAreOneMillisecondApart)
{
  at(500);
  chat->postToLocalOnly("System", LogEvent{LOG_SESSION_START, {"A"}});
  chat->postToLocalOnly("System", LogEvent{LOG_SESSION_CLOSE, {"A"}});
  chat->postChat("Anna", UserIdentity("home-a/LoggedOnUser~anna"), "hallo");
  EXPECT_EQ(offsets(chat->getChatRecord()), (std::vector<long>{500, 501, 502}));
  ASSERT_EQ(lastSent(), "hallo");
  const SmartPtr<Posting> sent = current->lastPost();
  EXPECT_EQ(sent->time, DateTime(k20140307T090507, 502));
  EXPECT_EQ(sent->senderIdentity, "home-a/LoggedOnUser~anna");
  EXPECT_EQ(sent->tokens, (std::vector<std::string>{"-1"}));
}

TEST_F(Chatting, APostingSeenFromAnotherParticipantPushesTheNextOnePastIt)
{
  at(100);
  SmartPtr<Posting> foreign(new Posting());
  foreign->type = CHAT;
  foreign->senderName = "Bert";
  foreign->time = DateTime(k20140307T090507, 900);
  foreign->text = "von weiter vorn";
  foreign->tokens = {"-1"};
  current->post(foreign);
  main.drain();
  chat->postToLocalOnly("System", LogEvent{LOG_SESSION_START, {"A"}});
  EXPECT_EQ(offsets(chat->getChatRecord()), (std::vector<long>{900, 901}));
}

TEST_F(Chatting, TheFirstPostingAfterQuietLeavesAtOnceAndTheNextWaitsForMoreThanTheInterval)
{
  at(1000);
  chat->postChat("Anna", UserIdentity(), "eins");
  EXPECT_EQ(lastSent(), "eins");
  EXPECT_EQ(onServer(), 1u);
  at(1010);
  chat->postChat("Anna", UserIdentity(), "zwei");
  EXPECT_EQ(lastSent(), "eins");
  at(1000 + ChatImpl::cSendingIntervalMs);
  runFor(kSeveralRounds);
  EXPECT_EQ(lastSent(), "eins");
  EXPECT_EQ(onServer(), 1u);
  EXPECT_EQ(texts(chat->getChatRecord()), (std::vector<std::string>{"eins"}));
  at(1001 + ChatImpl::cSendingIntervalMs);
  EXPECT_TRUE(runUntil([&] { return lastSent() == "zwei"; }));
  EXPECT_EQ(onServer(), 2u);
}

TEST_F(Chatting, ABurstLeavesInOrderOnePerInterval)
{
  at(2000);
  for (const char* text : {"a", "b", "c"}) chat->postLog("System", LogEvent{LOG_SESSION_START, {text}});
  const std::string a = "a hat die Fernwartung begonnen.";
  const std::string b = "b hat die Fernwartung begonnen.";
  const std::string c = "c hat die Fernwartung begonnen.";
  EXPECT_EQ(lastSent(), a);
  at(2051);
  EXPECT_TRUE(runUntil([&] { return lastSent() == b; }));
  runFor(kSeveralRounds);
  EXPECT_EQ(lastSent(), b);
  at(2101);
  runFor(kSeveralRounds);
  EXPECT_EQ(lastSent(), b) << "the interval counts from the last sending";
  at(2102);
  EXPECT_TRUE(runUntil([&] { return lastSent() == c; }));
  EXPECT_EQ(texts(record->getRecord()), (std::vector<std::string>{a, b, c}));
  EXPECT_EQ(offsets(record->getRecord()), (std::vector<long>{2000, 2001, 2002}));
}

TEST_F(Chatting, CommentsAndLocalEntriesNeverReachTheServer)
{
  at(10);
  Comment answered(0, "Startkommentar");
  answered.value = "alles gut";
  answered.kind = 4;
  chat->postComment("Fernwartungskommentar", answered);
  chat->postComment("Fernwartungskommentar", Comment(2, "Endekommentar"));
  chat->postToLocalOnly("System", LogEvent{LOG_RECORDING_STARTED, {}});
  runFor(kSeveralRounds);
  EXPECT_EQ(onServer(), 0u);
  EXPECT_EQ(lastSent(), "<none>");
  const ChatRecord seen = chat->getChatRecord();
  ASSERT_EQ(seen.size(), 3u);
  auto entry = seen.begin();
  EXPECT_EQ(entry->second->type, COMMENT);
  EXPECT_EQ(entry->second->text, "Startkommentar: alles gut");
  // The comment's number, not its display kind (4).
  EXPECT_EQ(entry->second->tokens, (std::vector<std::string>{"standard0", "0", "alles gut", "-1"}));
  EXPECT_EQ(entry->second->senderIdentity, "");
  ++entry;
  EXPECT_EQ(entry->second->text, "Endekommentar");
  EXPECT_EQ(entry->second->tokens, (std::vector<std::string>{"standard2", "2", "", "-1"}));
  ++entry;
  EXPECT_EQ(entry->second->type, LOG);
  EXPECT_EQ(entry->second->tokens, (std::vector<std::string>{"40"}));
  EXPECT_EQ(entry->second->postingText(), "Die Aufzeichnung wurde aktiviert.");
}

TEST_F(Chatting, APostingArrivingAgainFiresNoChange)
{
  ChangeListener listener;
  chat->changeSignal().connect(&listener, &ChangeListener::onChange, listener.getThreadInfo());
  at(300);
  chat->postChat("Anna", UserIdentity(), "hallo");
  main.drain();
  EXPECT_EQ(listener.count, 1);
  // The store hands the same posting back, and a foreign one under the
  // same key: neither enters again.
  current->notifyChange();
  main.drain();
  SmartPtr<Posting> sameKey = current->lastPost();
  sameKey->text = "anders";
  current->post(sameKey);
  main.drain();
  EXPECT_EQ(listener.count, 1);
  EXPECT_EQ(texts(chat->getChatRecord()), (std::vector<std::string>{"hallo"}));
  SmartPtr<Posting> other = current->lastPost();
  other->senderName = "Bert";
  current->post(other);
  main.drain();
  EXPECT_EQ(listener.count, 2);
}

TEST_F(Chatting, TheServersPostingWinsOverTheCachedOneOfTheSameKey)
{
  at(40);
  chat->postToLocalOnly("Anna", LogEvent{LOG_SESSION_START, {"lokal"}});
  SmartPtr<Posting> stored(new Posting());
  stored->type = CHAT;
  stored->senderName = "Anna";
  stored->time = DateTime(k20140307T090507, 40);
  stored->text = "vom Server";
  stored->tokens = {"-1"};
  record->append(stored);
  main.drain();
  EXPECT_EQ(texts(chat->getChatRecord()), (std::vector<std::string>{"vom Server"}));
}

TEST_F(Chatting, PostingsOnTheRecordBeforeBindingEnterTheCache)
{
  chat->onShutdownBegin();
  chat.reset();
  SmartPtr<Posting> stored(new Posting());
  stored->type = CHAT;
  stored->senderName = "Bert";
  stored->time = DateTime(k20140307T090507, 7);
  stored->text = "früher";
  stored->tokens = {"-1"};
  record->append(stored);
  chat = make();
  // Only the cache holds it once the record is gone from the view.
  record->eraseKey(record->get().front());
  EXPECT_EQ(texts(chat->getChatRecord()), (std::vector<std::string>{"früher"}));
}

TEST_F(Chatting, ARecordSetWholeGoesToTheCacheAndTheServerRecordOnly)
{
  ChatRecord given;
  for (int i = 0; i < 3; ++i) {
    SmartPtr<Posting> p(new Posting());
    p->type = CHAT;
    p->senderName = "Anna";
    p->time = DateTime(k20140307T090507, static_cast<std::uint32_t>(i));
    p->text = "zeile " + std::to_string(i);
    p->tokens = {"-1"};
    given.emplace(ChatRecord::keyOf(*p), p);
  }
  chat->setChatRecord(given);
  EXPECT_EQ(onServer(), 3u);
  EXPECT_EQ(lastSent(), "<none>");
  EXPECT_EQ(texts(chat->getChatRecord()), (std::vector<std::string>{"zeile 0", "zeile 1", "zeile 2"}));
}

TEST_F(Chatting, ShutdownDropsQueuedPostings)
{
  at(5000);
  for (const char* text : {"a", "b", "c"}) chat->postChat("Anna", UserIdentity(), text);
  chat->onShutdownBegin();
  at(9000);
  runFor(kSeveralRounds);
  EXPECT_EQ(onServer(), 1u);
  EXPECT_EQ(lastSent(), "a");
}

TEST_F(Chatting, AChatDestroyedWithItsTimerPendingIsSafe)
{
  at(5000);
  chat->postChat("Anna", UserIdentity(), "a");
  chat->postChat("Anna", UserIdentity(), "b");
  // Gone without shutdown: the destructor's own cleanup must hold.
  chat.reset();
  at(9000);
  runFor(kSeveralRounds);
  EXPECT_EQ(onServer(), 1u);
  EXPECT_EQ(lastSent(), "a");
}

}  // namespace
