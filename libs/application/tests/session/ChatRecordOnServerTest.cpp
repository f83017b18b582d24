// The chat's two server-stored objects: the keys of the record with their
// escaping and trimming, the record rebuilt from them, values other clients
// may have written, and the current posting.
#include "domainmodel/session/ChatRecordOnServer.h"
#include "domainmodel/session/CurrentPosting.h"
#include "presentation/AsJsonString.h"
#include "support/LogCapture.h"
#include "support/MainThreadQueue.h"
#include "support/KnownInstants.h"

#include <gtest/gtest.h>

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
