// Chat records: key order, the serialised form with its dictionary, and
// reading into a record that already holds entries.
#include "domainmodel/log/ChatRecord.h"
#include "presentation/AsJsonString.h"
#include "presentation/JsonMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace application::dm;

constexpr std::int64_t k20140307T090507 = 1394183107;

SmartPtr<Posting> posting(const std::string& sender, std::int64_t seconds, std::uint32_t ms,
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

void enter(ChatRecord& record, const SmartPtr<Posting>& p) { record.emplace(ChatRecord::keyOf(*p), p); }

std::vector<std::string> senders(const ChatRecord& record)
{
  std::vector<std::string> names;
  for (const auto& entry : record) names.push_back(entry.second->senderName + "@" + entry.first.first.toISO8601_w_MS());
  return names;
}

ChatRecord read(const std::string& json, ChatRecord into = ChatRecord())
{
  sl::JsonMessage message;
  message.reset(json);
  into.deserialize(message);
  return into;
}

TEST(ChatRecord, PostingsOrderByMillisecondThenSenderBytes)
{
  ChatRecord record;
  enter(record, posting("bert", k20140307T090507, 1));
  enter(record, posting("Bert", k20140307T090507, 1));
  enter(record, posting("anna", k20140307T090507, 2));
  enter(record, posting("zoe", k20140307T090507 - 1, 999));
  EXPECT_EQ(senders(record), (std::vector<std::string>{"zoe@2014-03-07T09:05:06:999Z", "Bert@2014-03-07T09:05:07:001Z",
                                                       "bert@2014-03-07T09:05:07:001Z",
                                                       "anna@2014-03-07T09:05:07:002Z"}));
}

TEST(ChatRecord, TheStoredFormIsAComplexTypeWithItsVersionAndDictionary)
{
  ChatRecord record;
  enter(record, posting("Anna", k20140307T090507, 42, "hallo"));
  // The message's root array holds the complex value; its dictionary holds
  // one pair per entry: the key (a complex pair of the time text and the
  // sender) and then the posting's seven values, which have no frame.
  EXPECT_EQ(sl::asJsonString(record), R"([["1.0",[[[["2014-03-07T09:05:07:042Z","Anna"]],)"
                                      R"("1.0","CHAT","Anna","hallo","2014-03-07T09:05:07:042Z",["-1"],""]]]])");
}

TEST(ChatRecord, WrittenAndReadBackKeepsEveryPostingInOrder)
{
  ChatRecord record;
  enter(record, posting("Jürgen €", k20140307T090507, 5, "Grüße %1"));
  enter(record, posting("System", k20140307T090507, 6));
  enter(record, posting("Anna", k20140307T090507 + 60, 0));
  const ChatRecord back = read(sl::asJsonString(record));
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
  enter(earlier, posting("old", k20140307T090507, 0));
  const std::string entry = R"([[["2014-03-07T09:05:07:042Z","Anna"]],)"
                            R"("1.0","CHAT","Anna","%1","2014-03-07T09:05:07:042Z",["TEXT","-1"],""])";
  const std::string json = R"([["0.1",[)" + entry + "," + [&] {
    std::string second = entry;
    second.replace(second.find("TEXT"), 4, "LATER");
    return second;
  }() + "]]]";
  const ChatRecord back = read(json, earlier);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back.begin()->second->postingText(), "TEXT");
}

}  // namespace
