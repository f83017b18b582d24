// Chat records: key order, the serialised form with its dictionary, and
// reading into a record that already holds entries.
#include "domainmodel/log/ChatRecord.h"
#include "presentation/AsJsonString.h"
#include "presentation/JsonMessage.h"
#include "support/KnownInstants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace application::dm;

using application::testing::k20140307T090507;

SmartPtr<Posting> postingAt(const std::string& sender, std::int64_t seconds, std::uint32_t ms,
                          const std::string& text = "hi")
{
  SmartPtr<Posting> made(new Posting());
  made->type = CHAT;
  made->senderName = sender;
  made->time = DateTime(seconds, ms);
  made->text = text;
  made->tokens = {"-1"};
  return made;
}

void enterPosting(ChatRecord& record, const SmartPtr<Posting>& p) { record.emplace(ChatRecord::keyOf(*p), p); }

std::vector<std::string> senders(const ChatRecord& record)
{
  std::vector<std::string> names;
  for (const auto& entry : record) names.push_back(entry.second->senderName + "@" + entry.first.first.toISO8601_w_MS());
  return names;
}

ChatRecord readRecord(const std::string& json, ChatRecord into = ChatRecord())
{
  sl::JsonMessage message;
  message.reset(json);
  into.deserialize(message);
  return into;
}

TEST(ChatRecord, PostingsOrderByMillisecondThenSenderBytes)
{
  ChatRecord record;
  enterPosting(record, postingAt("bert", k20140307T090507, 1));
  enterPosting(record, postingAt("Bert", k20140307T090507, 1));
  enterPosting(record, postingAt("anna", k20140307T090507, 2));
  enterPosting(record, postingAt("zoe", k20140307T090507 - 1, 999));
  EXPECT_EQ(senders(record), (std::vector<std::string>{"zoe@2014-03-07T09:05:06:999Z", "Bert@2014-03-07T09:05:07:001Z",
                                                       "bert@2014-03-07T09:05:07:001Z",
                                                       "anna@2014-03-07T09:05:07:002Z"}));
}

TEST(ChatRecord, TheStoredFormIsAComplexTypeWithItsVersionAndDictionary)
{
  ChatRecord record;
  enterPosting(record, postingAt("Anna", k20140307T090507, 42, "hallo"));
  // The message's root array holds the complex value; its dictionary holds
  // one pair per entry: the key (a complex pair of the time text and the
  // sender) and then the posting's seven values, which have no frame.
  EXPECT_EQ(sl::asJsonString(record), R"([["1.0",[[[["2014-03-07T09:05:07:042Z","Anna"]],)"
                                      R"("1.0","CHAT","Anna","hallo","2014-03-07T09:05:07:042Z",["-1"],""]]]])");
}

TEST(ChatRecord, WrittenAndReadBackKeepsEveryPostingInOrder)
{
  ChatRecord record;
  enterPosting(record, postingAt("Jürgen €", k20140307T090507, 5, "Grüße %1"));
  enterPosting(record, postingAt("System", k20140307T090507, 6));
  enterPosting(record, postingAt("Anna", k20140307T090507 + 60, 0));
  const ChatRecord back = readRecord(sl::asJsonString(record));
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(senders(back), senders(record));
  auto b = back.begin();
  for (auto a = record.begin(); a != record.end(); ++a, ++b) {
    EXPECT_TRUE(*a->second == *b->second);
    EXPECT_EQ(b->second->tokens, a->second->tokens);
  }
}

TEST(ChatRecord, ReadingReplacesEarlierEntriesAndKeepsTheFirstOfEqualKeys)
{
  ChatRecord earlier;
  enterPosting(earlier, postingAt("old", k20140307T090507, 0));
  const std::string entry = R"([[["2014-03-07T09:05:07:042Z","Anna"]],)"
                            R"("1.0","CHAT","Anna","%1","2014-03-07T09:05:07:042Z",["TEXT","-1"],""])";
  const std::string json = R"([["0.1",[)" + entry + "," + [&] {
    std::string second = entry;
    second.replace(second.find("TEXT"), 4, "LATER");
    return second;
  }() + "]]]";
  const ChatRecord back = readRecord(json, earlier);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back.begin()->second->postingText(), "TEXT");
}

}  // namespace
