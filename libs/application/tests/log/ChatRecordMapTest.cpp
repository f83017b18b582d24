// Chat record maps share their entries between copies: every way to change
// one copy leaves the others as they were, on one thread and on two, and a
// reader's mark tells an append at the end from every other change.
#include "domainmodel/log/ChatRecord.h"
#include "presentation/AsJsonString.h"
#include "presentation/JsonMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace application::dm;

constexpr std::int64_t kStart = 1700000000;

SmartPtr<Posting> posting(const std::string& sender, std::int64_t second, const std::string& text)
{
  SmartPtr<Posting> made(new Posting());
  made->type = CHAT;
  made->senderName = sender;
  made->time = DateTime(kStart + second, 0);
  made->text = text;
  return made;
}

ChatRecordKey key(const std::string& sender, std::int64_t second) { return ChatRecordKey(DateTime(kStart + second, 0), sender); }

// What a record holds: each entry's key and posting text, in order.
using Content = std::vector<std::pair<std::string, std::string>>;

Content content(const ChatRecord& record)
{
  Content held;
  for (const auto& [k, p] : record)
    held.emplace_back(k.second + "@" + std::to_string(k.first.seconds() - kStart), p ? p->text : "(null)");
  return held;
}

// Three entries, at seconds 10, 20 and 30.
ChatRecord threeEntries()
{
  ChatRecord record;
  record.emplace(key("anna", 10), posting("anna", 10, "a"));
  record.emplace(key("bert", 20), posting("bert", 20, "b"));
  record.emplace(key("anna", 30), posting("anna", 30, "c"));
  return record;
}

struct Change {
  const char* name;
  std::function<void(ChatRecord&)> apply;
  Content after;
  // Whether the keys only grew after the last one.
  bool appendsOnly;
};

const Content kThree{{"anna@10", "a"}, {"bert@20", "b"}, {"anna@30", "c"}};

std::vector<Change> changes()
{
  return {
      {"operator[] enters a new key", [](ChatRecord& r) { r[key("cleo", 40)] = posting("cleo", 40, "d"); },
       {{"anna@10", "a"}, {"bert@20", "b"}, {"anna@30", "c"}, {"cleo@40", "d"}}, true},
      {"operator[] replaces a posting", [](ChatRecord& r) { r[key("bert", 20)] = posting("bert", 20, "B"); },
       {{"anna@10", "a"}, {"bert@20", "B"}, {"anna@30", "c"}}, true},
      {"emplace before the last key", [](ChatRecord& r) { r.emplace(key("cleo", 15), posting("cleo", 15, "x")); },
       {{"anna@10", "a"}, {"cleo@15", "x"}, {"bert@20", "b"}, {"anna@30", "c"}}, false},
      {"emplace of a held key changes nothing", [](ChatRecord& r) { r.emplace(key("bert", 20), posting("bert", 20, "B")); },
       kThree, true},
      {"emplace_hint at the end", [](ChatRecord& r) { r.emplace_hint(r.cend(), key("cleo", 40), posting("cleo", 40, "d")); },
       {{"anna@10", "a"}, {"bert@20", "b"}, {"anna@30", "c"}, {"cleo@40", "d"}}, true},
      {"insert with a hint from the shared entries",
       [](ChatRecord& r) {
         const ChatRecord& shared = r;
         r.insert(shared.find(key("bert", 20)), {key("cleo", 25), posting("cleo", 25, "x")});
       },
       {{"anna@10", "a"}, {"bert@20", "b"}, {"cleo@25", "x"}, {"anna@30", "c"}}, false},
      {"insert_or_assign with the end as hint",
       [](ChatRecord& r) { r.insert_or_assign(r.cend(), key("anna", 30), posting("anna", 30, "C")); },
       {{"anna@10", "a"}, {"bert@20", "b"}, {"anna@30", "C"}}, true},
      {"try_emplace of a new key", [](ChatRecord& r) { r.try_emplace(key("dora", 5), posting("dora", 5, "0")); },
       {{"dora@5", "0"}, {"anna@10", "a"}, {"bert@20", "b"}, {"anna@30", "c"}}, false},
      {"a posting replaced through an iterator", [](ChatRecord& r) { r.begin()->second = posting("anna", 10, "A"); },
       {{"anna@10", "A"}, {"bert@20", "b"}, {"anna@30", "c"}}, true},
      {"a posting replaced through find", [](ChatRecord& r) { r.find(key("anna", 30))->second.reset(); },
       {{"anna@10", "a"}, {"bert@20", "b"}, {"anna@30", "(null)"}}, true},
      {"a posting replaced through at", [](ChatRecord& r) { r.at(key("bert", 20)) = posting("bert", 20, "B"); },
       {{"anna@10", "a"}, {"bert@20", "B"}, {"anna@30", "c"}}, true},
      {"a posting replaced through rbegin", [](ChatRecord& r) { r.rbegin()->second = posting("anna", 30, "C"); },
       {{"anna@10", "a"}, {"bert@20", "b"}, {"anna@30", "C"}}, true},
      {"erase of a key", [](ChatRecord& r) { EXPECT_EQ(r.erase(key("bert", 20)), 1u); },
       {{"anna@10", "a"}, {"anna@30", "c"}}, false},
      {"erase of a missing key", [](ChatRecord& r) { EXPECT_EQ(r.erase(key("bert", 21)), 0u); }, kThree, true},
      {"erase at an iterator from the shared entries",
       [](ChatRecord& r) {
         const ChatRecord& shared = r;
         const auto next = r.erase(shared.begin());
         EXPECT_EQ(next->first.second, "bert");
       },
       {{"bert@20", "b"}, {"anna@30", "c"}}, false},
      {"erase of a range from the shared entries",
       [](ChatRecord& r) {
         const ChatRecord& shared = r;
         const auto next = r.erase(std::next(shared.begin()), shared.end());
         EXPECT_TRUE(next == r.end());
       },
       {{"anna@10", "a"}}, false},
      {"extract and enter again under a later key",
       [](ChatRecord& r) {
         auto node = r.extract(key("anna", 10));
         node.key() = key("anna", 50);
         EXPECT_TRUE(r.insert(std::move(node)).inserted);
         EXPECT_TRUE(node.empty());
       },
       {{"bert@20", "b"}, {"anna@30", "c"}, {"anna@50", "a"}}, false},
      {"insert of a range: held keys and the later of equal keys left out",
       [](ChatRecord& r) {
         const std::vector<ChatRecord::value_type> range{{key("dora", 40), posting("dora", 40, "d")},
                                                         {key("anna", 10), posting("anna", 10, "A")},
                                                         {key("cleo", 15), posting("cleo", 15, "x")},
                                                         {key("cleo", 15), posting("cleo", 15, "y")}};
         r.insert(range.begin(), range.end());
       },
       {{"anna@10", "a"}, {"cleo@15", "x"}, {"bert@20", "b"}, {"anna@30", "c"}, {"dora@40", "d"}}, false},
      {"insert of a range after the last key", [](ChatRecord& r) {
         const std::vector<ChatRecord::value_type> range{{key("dora", 40), posting("dora", 40, "d")},
                                                         {key("emil", 50), posting("emil", 50, "e")}};
         r.insert(range.begin(), range.end());
       },
       {{"anna@10", "a"}, {"bert@20", "b"}, {"anna@30", "c"}, {"dora@40", "d"}, {"emil@50", "e"}}, true},
      {"assignSorted: a held key keeps its place and takes the posting",
       [](ChatRecord& r) {
         r.assignSorted({{key("anna", 10), posting("anna", 10, "A")},
                         {key("cleo", 25), posting("cleo", 25, "x")},
                         {key("dora", 40), posting("dora", 40, "d")}});
       },
       {{"anna@10", "A"}, {"bert@20", "b"}, {"cleo@25", "x"}, {"anna@30", "c"}, {"dora@40", "d"}}, false},
      {"clear", [](ChatRecord& r) { r.clear(); }, {}, false},
      {"swap with an empty record",
       [](ChatRecord& r) {
         ChatRecord other;
         r.swap(other);
       },
       {}, false},
      {"assignment from another record",
       [](ChatRecord& r) {
         ChatRecord other;
         other.emplace(key("zoe", 1), posting("zoe", 1, "z"));
         r = other;
       },
       {{"zoe@1", "z"}}, false},
      {"reading the stored form",
       [](ChatRecord& r) {
         ChatRecord written;
         written.emplace(key("zoe", 1), posting("zoe", 1, "z"));
         sl::JsonMessage reading;
         reading.reset(sl::asJsonString(written));
         r.deserialize(reading);
       },
       {{"zoe@1", "z"}}, false},
  };
}

TEST(ChatRecordMap, EveryChangeOfOneCopyLeavesTheOtherAsItWas)
{
  for (const Change& change : changes()) {
    SCOPED_TRACE(change.name);
    // The copy changes, then the one copied from.
    for (const bool changeTheCopy : {true, false}) {
      ChatRecord original = threeEntries();
      ChatRecord copy = original;
      ChatRecord& changed = changeTheCopy ? copy : original;
      const ChatRecord& kept = changeTheCopy ? original : copy;
      change.apply(changed);
      EXPECT_EQ(content(changed), change.after) << (changeTheCopy ? "the copy" : "the original");
      EXPECT_EQ(content(kept), kThree) << (changeTheCopy ? "the original" : "the copy");
    }
    // A record no copy shares changes the same.
    ChatRecord alone = threeEntries();
    change.apply(alone);
    EXPECT_EQ(content(alone), change.after) << "unshared";
  }
}

TEST(ChatRecordMap, ACopyOfACopyStaysApartFromBoth)
{
  ChatRecord first = threeEntries();
  ChatRecord second = first;
  ChatRecord third = second;
  second[key("cleo", 40)] = posting("cleo", 40, "d");
  third.erase(key("anna", 10));
  EXPECT_EQ(content(first), kThree);
  EXPECT_EQ(content(second), (Content{{"anna@10", "a"}, {"bert@20", "b"}, {"anna@30", "c"}, {"cleo@40", "d"}}));
  EXPECT_EQ(content(third), (Content{{"bert@20", "b"}, {"anna@30", "c"}}));
  // A posting a change copied entries for is still the one posting.
  EXPECT_EQ(first.at(key("bert", 20)).get(), third.at(key("bert", 20)).get());
  EXPECT_TRUE(first == ChatRecord(first));
  EXPECT_FALSE(first == second);
}

TEST(ChatRecordMap, ReadingThroughAConstRecordKeepsTheEntriesShared)
{
  ChatRecord original = threeEntries();
  const ChatRecord copy = original;
  EXPECT_TRUE(copy.sharesWith(original));
  std::size_t seen = 0;
  for (const auto& entry : copy) seen += entry.second ? 1 : 0;
  EXPECT_EQ(seen, 3u);
  EXPECT_NE(copy.find(key("bert", 20)), copy.end());
  EXPECT_TRUE(copy.sharesWith(original)) << "reads copy nothing";
  original.erase(key("nobody", 1));
  EXPECT_TRUE(copy.sharesWith(original)) << "erasing a missing key changes nothing";
  original[key("cleo", 40)];
  EXPECT_FALSE(copy.sharesWith(original));
}

// A key the record lacks: at refuses it as a map's at does, through a
// changeable record too, and takes no entries of its own for it.
TEST(ChatRecordMap, AtOfAMissingKeyThrowsAndKeepsTheEntriesShared)
{
  ChatRecord original = threeEntries();
  ChatRecord copy = original;
  const ChatRecord& reading = copy;
  EXPECT_THROW(reading.at(key("bert", 21)), std::out_of_range);
  EXPECT_THROW(copy.at(key("anna", 20)), std::out_of_range);
  EXPECT_THROW(copy.at(key("zoe", 99)), std::out_of_range);
  EXPECT_TRUE(copy.sharesWith(original));
  EXPECT_EQ(content(copy), kThree);
}

// A node whose key the record holds is not entered: it comes back with its
// posting, and the held entry stays; a missing key gives no node, and an
// empty node enters nothing.
TEST(ChatRecordMap, ANodeThatCannotBeEnteredComesBackAndChangesNothing)
{
  ChatRecord original = threeEntries();
  ChatRecord copy = original;
  EXPECT_TRUE(copy.extract(key("cleo", 15)).empty());
  EXPECT_TRUE(copy.sharesWith(original)) << "extracting a missing key changes nothing";

  ChatRecord::node_type node = copy.extract(key("anna", 10));
  ASSERT_FALSE(node.empty());
  node.key() = key("bert", 20);
  const ChatRecord::insert_return_type refused = copy.insert(std::move(node));
  EXPECT_FALSE(refused.inserted);
  ASSERT_FALSE(refused.node.empty());
  EXPECT_EQ(refused.node.mapped()->text, "a");
  ASSERT_NE(refused.position, copy.end());
  EXPECT_EQ(refused.position->second->text, "b");
  const Content left{{"bert@20", "b"}, {"anna@30", "c"}};
  EXPECT_EQ(content(copy), left);

  const ChatRecord::insert_return_type none = copy.insert(ChatRecord::node_type());
  EXPECT_FALSE(none.inserted);
  EXPECT_TRUE(none.node.empty());
  EXPECT_EQ(content(copy), left);
  EXPECT_EQ(content(original), kThree);
}

TEST(ChatRecordMap, ARangeInsertThatAddsNothingKeepsTheEntriesShared)
{
  ChatRecord original = threeEntries();
  ChatRecord copy = original;
  const ChatRecord& held = original;
  copy.insert(held.begin(), held.end());
  EXPECT_TRUE(copy.sharesWith(original));
  const std::vector<ChatRecord::value_type> one{{key("cleo", 5), posting("cleo", 5, "x")}};
  copy.insert(one.begin(), one.end());
  EXPECT_FALSE(copy.sharesWith(original));
  EXPECT_EQ(content(original), kThree);
}

TEST(ChatRecordMap, AMarkHoldsOnlyWhileKeysWereEnteredAfterTheLast)
{
  for (const Change& change : changes()) {
    SCOPED_TRACE(change.name);
    ChatRecord record = threeEntries();
    const ChatRecord::Mark mark = record.mark();
    change.apply(record);
    EXPECT_EQ(record.onlyAppendedSince(mark), change.appendsOnly);
  }
  // The entries of a copy made since count as others.
  ChatRecord record = threeEntries();
  const ChatRecord::Mark mark = record.mark();
  const ChatRecord reader = record;
  EXPECT_TRUE(reader.onlyAppendedSince(mark)) << "a copy shares the entries";
  record[key("cleo", 40)] = posting("cleo", 40, "d");
  EXPECT_FALSE(record.onlyAppendedSince(mark)) << "the change made the entries the record's own";
  EXPECT_TRUE(reader.onlyAppendedSince(mark));
  // Marks go on: one taken after a change serves the next append.
  const ChatRecord::Mark later = record.mark();
  record[key("dora", 50)] = posting("dora", 50, "e");
  EXPECT_TRUE(record.onlyAppendedSince(later));
  EXPECT_FALSE(ChatRecord().onlyAppendedSince(later));
}

// One thread changes its copy while another reads and drops its own, round
// after round; each sees only its own record.
TEST(ChatRecordMap, CopiesOnTwoThreadsStayApart)
{
  ChatRecord shared = threeEntries();
  for (int round = 0; round < 200; ++round) {
    ChatRecord forReader = shared;
    std::thread reader([held = std::move(forReader)] {
      const ChatRecord& record = held;
      std::size_t texts = 0;
      for (const auto& entry : record) texts += entry.second->text.size();
      EXPECT_EQ(texts, 3u);
    });
    ChatRecord mine = shared;
    mine[key("cleo", 40 + round)] = posting("cleo", 40 + round, "d");
    mine.erase(key("anna", 10));
    EXPECT_EQ(mine.size(), 3u);
    reader.join();
  }
  EXPECT_EQ(content(shared), kThree);
}

}  // namespace
