// The chat's two server-stored objects: the keys of the record with their
// escaping and trimming, the record rebuilt from them, values other clients
// may have written, and the current posting.
#include "domainmodel/session/ChatRecordOnServer.h"
#include "domainmodel/ServerKeys.h"
#include "domainmodel/session/CurrentPosting.h"
#include "presentation/AsJsonString.h"
#include "support/LogCapture.h"
#include "support/MainThreadQueue.h"
#include "support/KnownInstants.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace application::dm;
using application::testing::MainThreadQueue;

using application::testing::k20140307T090507;

SmartPtr<Posting> serverPosting(const std::string& sender, std::uint32_t ms, const std::string& text = "hi")
{
  SmartPtr<Posting> made(new Posting());
  made->type = CHAT;
  made->senderName = sender;
  made->time = DateTime(k20140307T090507, ms);
  made->text = text;
  made->tokens = {"-1"};
  return made;
}

std::vector<std::string> entries(const ChatRecord& record)
{
  std::vector<std::string> shown;
  for (const auto& [key, value] : record)
    shown.push_back(key.first.toISO8601_w_MS() + " [" + key.second + "] " + value->senderName + ": " +
                    value->postingText());
  return shown;
}

// Every field of every entry, the key's own time included.
std::vector<std::string> everything(const ChatRecord& record)
{
  std::vector<std::string> shown;
  for (const auto& [key, p] : record) {
    std::string tokens;
    for (const std::string& t : p->tokens) tokens += "<" + t + ">";
    shown.push_back(std::to_string(key.first.seconds()) + "." + std::to_string(key.first.milliseconds()) + " [" +
                    key.second + "] " + std::to_string(p->type) + "|" + p->senderName + "|" + p->text + "|" +
                    std::to_string(p->time.seconds()) + "." + std::to_string(p->time.milliseconds()) + "|" + tokens +
                    "|" + p->senderIdentity);
  }
  return shown;
}

std::string stored(PostType type, const std::string& sender, std::uint32_t ms, const std::string& text,
                   std::vector<std::string> tokens, const std::string& identity)
{
  Posting p;
  p.type = type;
  p.senderName = sender;
  p.time = DateTime(k20140307T090507, ms);
  p.text = text;
  p.tokens = std::move(tokens);
  p.senderIdentity = UserIdentity(identity);
  return sl::asJsonString(p);
}

class ChatServerObjects : public ::testing::Test {
protected:
  ChatServerObjects()
  {
    record->setIdentity("ChatRecordOnServer~c1");
    current->setIdentity("CurrentPosting~c1");
  }
  ~ChatServerObjects() override { main.drain(); }

  MainThreadQueue main;
  SmartPtr<ChatRecordOnServer> record{new ChatRecordOnServer()};
  SmartPtr<CurrentPosting> current{new CurrentPosting()};
};

TEST_F(ChatServerObjects, TypesVersionsAndSubscribing)
{
  EXPECT_EQ(record->getType(), "ChatRecordOnServer");
  EXPECT_EQ(current->getType(), "CurrentPosting");
  EXPECT_EQ(record->getVersion(), "1.0");
  EXPECT_EQ(current->getVersion(), "1.0");
  EXPECT_FALSE(record->subscribingServerChanges());
  EXPECT_TRUE(current->subscribingServerChanges());
}

TEST_F(ChatServerObjects, EachPostingIsOnePersistentKeyOfTimeAndEscapedSender)
{
  const SmartPtr<Posting> tilde = serverPosting("a~b", 42);
  record->append(tilde);
  const std::string key = "2014-03-07T09:05:07:042Z~a{TILDE}b";
  EXPECT_EQ(record->get(), (std::deque<std::string>{key}));
  EXPECT_EQ(record->get(key), sl::asJsonString(*tilde));
  EXPECT_EQ(record->lifecycles().at(key), ServerDO::PERSISTANT_KEY);
  EXPECT_EQ(entries(record->getRecord()),
            (std::vector<std::string>{"2014-03-07T09:05:07:042Z [a~b] a~b: hi"}));
}

TEST_F(ChatServerObjects, KeyPartsAreTrimmedWhileThePostingKeepsItsName)
{
  record->append(serverPosting("  Anna \t", 1));
  const ChatRecord& read = record->getRecord();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read.begin()->first.second, "Anna");
  EXPECT_EQ(read.begin()->second->senderName, "  Anna \t");
}

TEST_F(ChatServerObjects, TheSameTimeAndSenderReplaceTheStoredPosting)
{
  record->append(serverPosting("Anna", 7, "first"));
  record->append(serverPosting("Anna", 7, "second"));
  EXPECT_EQ(record->get().size(), 1u);
  EXPECT_EQ(entries(record->getRecord()),
            (std::vector<std::string>{"2014-03-07T09:05:07:007Z [Anna] Anna: second"}));
}

TEST_F(ChatServerObjects, ARecordReadEarlierStaysUntilTheNextRead)
{
  record->append(serverPosting("Anna", 1));
  const ChatRecord& before = record->getRecord();
  record->append(serverPosting("Bert", 2));
  EXPECT_EQ(before.size(), 1u);
  EXPECT_EQ(record->getRecord().size(), 2u);
}

TEST_F(ChatServerObjects, TheRecordListsByTimeThenSenderWhateverTheKeyTexts)
{
  // Key texts order "2014-03-07T09:05:07:100Z~b" before "...:100Z~bb" and
  // a later second's text before an earlier one with a longer year field;
  // the record orders by the values.
  record->append(serverPosting("b", 100));
  record->append(serverPosting("a", 100));
  record->append(serverPosting("c", 5));
  SmartPtr<Posting> earlier = serverPosting("z", 0);
  earlier->time = DateTime(k20140307T090507 - 86400 * 365, 0);
  record->append(earlier);
  EXPECT_EQ(entries(record->getRecord()), (std::vector<std::string>{
                                              "2013-03-07T09:05:07:000Z [z] z: hi",
                                              "2014-03-07T09:05:07:005Z [c] c: hi",
                                              "2014-03-07T09:05:07:100Z [a] a: hi",
                                              "2014-03-07T09:05:07:100Z [b] b: hi",
                                          }));
}

// Key texts that sort otherwise than their (time, sender) pairs: a blank
// before a sender sorts it first among the texts, and trimmed it is a key of
// its own or another key's twin. Each read, whether its postings are read
// in place, taken from the caller's let-go ones or made anew, holds what the
// rule gives when followed key by key: the later key's posting under the
// first key's pair.
TEST_F(ChatServerObjects, KeyTextsOutOfTheRecordsOrderGiveWhatTheRuleGivesKeyByKey)
{
  const auto ruleRecord = [](const ChatRecordOnServer& o) {
    std::map<ChatRecordKey, SmartPtr<Posting>, ChatRecordKeyOrder> made;
    for (const std::string& key : o.get()) {
      const std::deque<std::string> parts = ServerKeys::splitKey(key);
      if (parts.size() < 2) continue;
      const SmartPtr<Posting> posting = o.getAsValue<Posting>(key);
      const ChatRecordKey pair(DateTime::fromISO8601(parts[0]), parts[1]);
      const auto held = made.find(pair);
      if (held != made.end())
        held->second = posting;
      else
        made.emplace(pair, posting);
    }
    ChatRecord record;
    for (const auto& entry : made) record.emplace(entry.first, entry.second);
    return everything(record);
  };
  const std::vector<std::string> senders{"b", " a", "a", " b", "c ", " c", "\tb"};
  std::uint32_t seed = 7;
  const auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  ChatRecord callerHolds;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 30; ++i) {
      const std::uint32_t ms = next(6);
      const std::string sender = senders[next(static_cast<std::uint32_t>(senders.size()))];
      const std::string key = DateTime(k20140307T090507, ms).toISO8601_w_MS() + "~" + sender;
      if (next(5) == 0)
        record->eraseKey(key);
      else
        record->setPersistantKey(key, stored(CHAT, "P" + std::to_string(i), ms, "r" + std::to_string(round), {"-1"}, ""));
    }
    const ChatRecord& read = record->getRecord();
    EXPECT_EQ(everything(read), ruleRecord(*record));
    // Every other round the caller keeps this read's postings.
    if (round % 2 == 0)
      callerHolds = read;
    else
      callerHolds.clear();
  }
}

TEST_F(ChatServerObjects, AnEmptyObjectGivesAnEmptyRecordAndANullPosting)
{
  EXPECT_TRUE(record->getRecord().empty());
  EXPECT_FALSE(current->lastPost());
}

TEST_F(ChatServerObjects, ANullPostingChangesNothing)
{
  record->append(SmartPtr<Posting>());
  current->post(SmartPtr<Posting>());
  EXPECT_TRUE(record->get().empty());
  EXPECT_TRUE(current->get().empty());
}

// The postings of a record are read one after the other: one that fails
// part way leaves nothing behind for the next.
TEST_F(ChatServerObjects, APostingAfterOneThatFailsPartWayReadsWhole)
{
  norvale::testing::LogCapture log;
  record->setPersistantKey("2014-03-07T09:05:07:001Z~Anna", R"(["1.0","CHAT","Anna",["x"],"y"])");
  record->setPersistantKey("2014-03-07T09:05:07:002Z~Bert", R"(["1.0","CHAT","Bert","z","2014-03-07T09:05:07:002Z",[["t"]],""])");
  record->append(serverPosting("Cleo", 3, "read"));
  EXPECT_EQ(entries(record->getRecord()), (std::vector<std::string>{"2014-03-07T09:05:07:003Z [Cleo] Cleo: read"}));
  EXPECT_EQ(log.linesWith("ChatRecordOnServer~c1").size(), 2u);
}

TEST_F(ChatServerObjects, ForeignKeysAndValuesThatDoNotReadAreSkippedWithOneWarningEach)
{
  record->append(serverPosting("Anna", 1));
  norvale::testing::LogCapture log;
  record->setPersistantKey("2014-03-07T09:05:07:002Z~Bert", "not json");
  record->setPersistantKey("2014-03-07T09:05:07:003Z~Cleo", R"(["1.0","CHAT"])");
  record->setPersistantKey("2014-03-07T09:05:07:004Z~Dora", R"([1,2,3,4,5,6,7])");
  record->setPersistantKey("2014-03-07T09:05:07:005Z", sl::asJsonString(*serverPosting("Emil", 5)));
  record->setPersistantKey("2014-03-07T09:05:07:006Z~ ~ ", sl::asJsonString(*serverPosting("Fritz", 6)));
  EXPECT_EQ(entries(record->getRecord()), (std::vector<std::string>{"2014-03-07T09:05:07:001Z [Anna] Anna: hi"}));
  EXPECT_EQ(log.linesWith("ChatRecordOnServer~c1").size(), 5u);
}

// A record read again and again while the store changes under it holds,
// after every change, what a record read the first time from the same keys
// holds, with as many warnings.
TEST_F(ChatServerObjects, ARecordReadAgainHoldsWhatAFirstReadOfTheSameKeysHolds)
{
  const std::string t1 = "2014-03-07T09:05:07:001Z", t2 = "2014-03-07T09:05:07:002Z",
                    t3 = "2014-03-07T09:05:07:003Z", t4 = "2014-03-07T09:05:07:004Z",
                    t5 = "2014-03-07T09:05:07:005Z";
  struct Step {
    const char* what;
    std::function<void(ServerDO&)> change;
  } steps[] = {
      {"five postings",
       [&](ServerDO& o) {
         o.setPersistantKey(t1 + "~Anna", stored(CHAT, "Anna", 1, "eins", {"-1"}, "home-1/LoggedOnUser~a"));
         o.setPersistantKey(t2 + "~Bert", stored(CHAT, "Bert", 2, std::string(80, 'b'), {"-1"}, "home-2/U~b"));
         o.setPersistantKey(t3 + "~System", stored(LOG, "System", 3, "", {"Anna", "4"}, ""));
         o.setPersistantKey(t4 + "~Cleo", stored(COMMENT, "Cleo", 4, "c\nd", {"n", "7", "v"}, ""));
         o.setPersistantKey(t5 + "~Dora", stored(CHAT, "Dora", 5, "fünf", {"-1"}, "home-5/LoggedOnUser~d"));
       }},
      {"nothing changed", [](ServerDO&) {}},
      {"postings of other shapes under the same keys",
       [&](ServerDO& o) {
         o.setPersistantKey(t1 + "~Anna", stored(LOG, "Anna", 1, "", {}, ""));
         o.setPersistantKey(t2 + "~Bert", stored(CHAT, "Bert", 2, "b", std::vector<std::string>(9, "tok"), "x"));
         o.setPersistantKey(t3 + "~System", stored(CHAT, "Someone else", 9, "text", {"-1"}, "home-3/U~s"));
       }},
      {"a key in the middle erased", [&](ServerDO& o) { o.eraseKey(t3 + "~System"); }},
      {"a key in the middle added",
       [&](ServerDO& o) { o.setPersistantKey(t3 + "~Emil", stored(CHAT, "Emil", 3, "neu", {"-1"}, "e")); }},
      {"a posting in the middle that does not read",
       [&](ServerDO& o) { o.setPersistantKey(t2 + "~Bert", R"(["1.0","CHAT","Bert",["x"],"y"])"); }},
      {"it reads again", [&](ServerDO& o) { o.setPersistantKey(t2 + "~Bert", stored(CHAT, "Bert", 2, "b", {}, "")); }},
      {"a second key of the same time and sender",
       [&](ServerDO& o) {
         o.setPersistantKey(t1 + "~Anna ", stored(CHAT, "Anna", 1, "later key", {"-1"}, ""));
         o.setPersistantKey(t4 + "~ Cleo", stored(CHAT, "Cleo", 4, "the other", {"-1"}, ""));
       }},
      {"the first of them does not read", [&](ServerDO& o) { o.setPersistantKey(t1 + "~Anna", "not json"); }},
      {"a posting's sender changes",
       [&](ServerDO& o) {
         o.eraseKey(t5 + "~Dora");
         o.setPersistantKey(t5 + "~Doris", stored(CHAT, "Doris", 5, "fünf", {"-1"}, "home-5/LoggedOnUser~d"));
       }},
      {"a value in another spelling and a key without a sender",
       [&](ServerDO& o) {
         o.setPersistantKey(t3 + "~Emil", R"([ "1.0", "CHAT", "Emil", "ä", "2014-03-07T09:05:07:003Z", ["-1"], "e" ])");
         o.setPersistantKey(t4, stored(CHAT, "Nobody", 4, "x", {"-1"}, ""));
       }},
      {"all but one erased",
       [&](ServerDO& o) {
         for (const std::string& key : o.get())
           if (key != t2 + "~Bert") o.eraseKey(key);
       }},
      {"many again, before and after the one left",
       [&](ServerDO& o) {
         for (std::uint32_t ms = 0; ms < 40; ++ms)
           o.setPersistantKey(DateTime(k20140307T090507, ms * 3 % 1000).toISO8601_w_MS() + "~P" + std::to_string(ms % 4),
                              stored(CHAT, "P" + std::to_string(ms % 4), ms * 3, std::string(ms, 'x'),
                                     std::vector<std::string>(ms % 5, "t"), ms % 2 ? "" : "id"));
       }},
      {"nothing changed again", [](ServerDO&) {}},
      {"every one emptied", [&](ServerDO& o) {
         for (const std::string& key : o.get()) o.eraseKey(key);
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(*record);
    norvale::testing::LogCapture log;
    const std::vector<std::string> again = everything(record->getRecord());
    const std::size_t warnedAgain = log.linesWith("ChatRecordOnServer~c1").size();
    SmartPtr<ChatRecordOnServer> first(new ChatRecordOnServer());
    first->setIdentity("ChatRecordOnServer~c1");
    for (const auto& [key, value] : record->keyValues()) first->setPersistantKey(key, value);
    const std::vector<std::string> anew = everything(first->getRecord());
    EXPECT_EQ(again, anew);
    EXPECT_EQ(warnedAgain * 2, log.linesWith("ChatRecordOnServer~c1").size());
  }
}

// The chat keeps postings of a record it read; they stay as they were when
// the record is read again, which then holds postings of its own.
TEST_F(ChatServerObjects, PostingsTheCallerHoldsStayAsTheyWereWhenTheRecordIsReadAgain)
{
  record->append(serverPosting("Anna", 1, "first"));
  record->append(serverPosting("Bert", 2, "second"));
  record->append(serverPosting("Cleo", 3, "third"));
  const SmartPtr<Posting> held = record->getRecord().begin()->second;
  const ChatRecord copy = record->getRecord();
  record->append(serverPosting("Anna", 1, "changed"));
  record->append(serverPosting("Bert", 2, "changed too"));
  const ChatRecord& again = record->getRecord();
  EXPECT_EQ(held->postingText(), "first");
  EXPECT_EQ(entries(copy), (std::vector<std::string>{"2014-03-07T09:05:07:001Z [Anna] Anna: first",
                                                     "2014-03-07T09:05:07:002Z [Bert] Bert: second",
                                                     "2014-03-07T09:05:07:003Z [Cleo] Cleo: third"}));
  EXPECT_EQ(entries(again), (std::vector<std::string>{"2014-03-07T09:05:07:001Z [Anna] Anna: changed",
                                                      "2014-03-07T09:05:07:002Z [Bert] Bert: changed too",
                                                      "2014-03-07T09:05:07:003Z [Cleo] Cleo: third"}));
  for (const auto& [key, posting] : copy) EXPECT_NE(again.at(key).get(), posting.get()) << key.second;
}

// A caller that copies every record it reads and lets go of older copies
// at its own pace: each read holds what a first read of the same keys
// holds, the copies still show what they showed when taken, and no posting
// of a read is one a kept copy holds.
TEST_F(ChatServerObjects, RecordsReadWhileCallersKeepAndDropCopiesHoldWhatAFirstReadHolds)
{
  auto key = [](std::uint32_t ms, const std::string& sender) {
    return DateTime(k20140307T090507, ms).toISO8601_w_MS() + "~" + sender;
  };
  auto many = [&](ServerDO& o, std::uint32_t count, const std::string& text) {
    for (std::uint32_t ms = 0; ms < count; ++ms)
      o.setPersistantKey(key(ms, "P" + std::to_string(ms % 3)),
                         stored(ms % 3 ? CHAT : LOG, "P" + std::to_string(ms % 3), ms, text + std::to_string(ms),
                                std::vector<std::string>(ms % 4, "t" + text), ms % 2 ? "" : "home/U~" + text));
  };
  struct Step {
    const char* what;
    std::function<void(ServerDO&)> change;
    std::size_t dropBefore;  // copies let go before the read, oldest first
    bool keep;               // the read's record is copied and kept
  } steps[] = {
      {"twenty postings", [&](ServerDO& o) { many(o, 20, std::string(40, 'a')); }, 0, true},
      {"read again while the copy is kept", [](ServerDO&) {}, 0, true},
      {"other texts while both copies are kept", [&](ServerDO& o) { many(o, 20, "e"); }, 0, true},
      {"the oldest copy let go", [](ServerDO&) {}, 1, true},
      {"other texts, shorter, other token counts", [&](ServerDO& o) { many(o, 20, "b"); }, 1, true},
      {"fewer postings",
       [&](ServerDO& o) {
         for (std::uint32_t ms = 5; ms < 20; ++ms) o.eraseKey(key(ms, "P" + std::to_string(ms % 3)));
       },
       1, true},
      {"more postings than the copies hold", [&](ServerDO& o) { many(o, 40, std::string(20, 'c')); }, 2, true},
      {"one that does not read, every copy let go",
       [&](ServerDO& o) { o.setPersistantKey(key(7, "P1"), "not json"); }, 9, false},
      {"read again with no copy", [&](ServerDO& o) { many(o, 30, "d"); }, 0, true},
      {"and with one", [](ServerDO&) {}, 1, true},
  };
  std::vector<std::pair<ChatRecord, std::vector<std::string>>> copies;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(*record);
    for (std::size_t i = 0; i < step.dropBefore && !copies.empty(); ++i) copies.erase(copies.begin());
    norvale::testing::LogCapture log;
    const ChatRecord& read = record->getRecord();
    SmartPtr<ChatRecordOnServer> first(new ChatRecordOnServer());
    first->setIdentity("ChatRecordOnServer~c1");
    for (const auto& [k, value] : record->keyValues()) first->setPersistantKey(k, value);
    EXPECT_EQ(everything(read), everything(first->getRecord()));
    for (const auto& [copy, shown] : copies) {
      EXPECT_EQ(everything(copy), shown);
      for (const auto& [k, posting] : copy) {
        const auto found = read.find(k);
        if (found != read.end()) EXPECT_NE(found->second.get(), posting.get()) << k.second;
      }
    }
    if (step.keep) copies.emplace_back(read, everything(read));
  }
}

// Postings a caller let go of serve the next read that needs new ones,
// instead of postings made anew; those the record replaced are kept no
// longer than the record has entries for them.
TEST_F(ChatServerObjects, PostingsACallerLetGoOfServeTheNextReadAndAreKeptNoLongerThanNeeded)
{
  for (std::uint32_t ms = 1; ms <= 3; ++ms) record->append(serverPosting("Anna", ms, "text " + std::to_string(ms)));
  auto serials = [](const ChatRecord& r) {
    std::vector<std::int32_t> found;
    for (const auto& entry : r) found.push_back(entry.second->serial());
    return found;
  };
  ChatRecord held = record->getRecord();
  const std::vector<std::int32_t> firstRead = serials(held);
  const SmartPtr<Posting> one = held.begin()->second;
  record->getRecord();         // the caller holds every posting: new ones
  held = record->getRecord();  // read in place, then copied: the first read's let go
  EXPECT_NE(serials(held), firstRead);
  EXPECT_EQ(one->refCount(), 2u);  // the caller's and the record's spare
  const ChatRecord& third = record->getRecord();
  const std::vector<std::int32_t> thirdRead = serials(third);
  std::vector<std::int32_t> reused = firstRead;
  reused.erase(reused.begin());  // the one still held is not taken
  EXPECT_EQ(std::vector<std::int32_t>(thirdRead.begin(), thirdRead.begin() + 2), reused);
  EXPECT_EQ(entries(third), (std::vector<std::string>{"2014-03-07T09:05:07:001Z [Anna] Anna: text 1",
                                                      "2014-03-07T09:05:07:002Z [Anna] Anna: text 2",
                                                      "2014-03-07T09:05:07:003Z [Anna] Anna: text 3"}));
  EXPECT_EQ(one->refCount(), 1u);  // still held when its turn came: let go
  const SmartPtr<Posting>& replaced = held.begin()->second;
  EXPECT_EQ(replaced->refCount(), 2u);  // the caller's copy and the spares
  for (const std::string& key : record->get()) record->eraseKey(key);
  EXPECT_TRUE(record->getRecord().empty());
  EXPECT_EQ(replaced->refCount(), 1u);
}

TEST_F(ChatServerObjects, TheCurrentPostingIsTheLastOnePosted)
{
  current->post(serverPosting("Anna", 1, "first"));
  current->post(serverPosting("Bert", 2, "second"));
  EXPECT_EQ(current->get(), (std::deque<std::string>{"post"}));
  const SmartPtr<Posting> last = current->lastPost();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->senderName, "Bert");
  EXPECT_EQ(last->postingText(), "second");
  EXPECT_EQ(current->lifecycles().at("post"), ServerDO::PERSISTANT_KEY);
}

TEST_F(ChatServerObjects, ACurrentPostingThatDoesNotReadGivesNullAndAWarning)
{
  norvale::testing::LogCapture log;
  current->setPersistantKey("post", "[\"1.0\"");
  EXPECT_FALSE(current->lastPost());
  EXPECT_EQ(log.linesWith("CurrentPosting~c1").size(), 1u);
}

}  // namespace
