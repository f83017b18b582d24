// The server-stored object's pending changes, life cycles, transactions and
// merges with the store's values, and its typed and compressed reads.
#include "domainmodel/ServerDO.h"
#include "presentation/AsJsonString.h"
#include "support/ChangeListener.h"
#include "support/MainThreadQueue.h"
#include "support/StoredObjects.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using application::dm::ServerDO;
using namespace application::testing;
using Keys = std::set<std::string>;
using Values = ServerDO::Values;
using Lifecycles = std::map<std::string, ServerDO::KeyProperty>;

constexpr auto E = ServerDO::EXPIRING_KEY;
constexpr auto P = ServerDO::PERSISTANT_KEY;

using application::testing::ChangeListener;

class ServerObject : public ::testing::Test {
protected:
  ServerObject() { object->changeSignal().connect(&listener, &ChangeListener::onChange, listener.getThreadInfo()); }
  ~ServerObject() override { main.drain(); }
  // Runs what is queued and tells how many notifications came.
  int settle()
  {
    main.drain();
    const int count = listener.count;
    listener.count = 0;
    return count;
  }

  MainThreadQueue main;
  SmartPtr<Account> object{new Account()};
  ChangeListener listener;
};

TEST_F(ServerObject, EveryWriteRecordsWhatTheTableSays)
{
  struct Case {
    const char* name;
    std::function<void(ServerDO&)> given;
    std::function<void(ServerDO&)> act;
    unsigned rise;
    bool notifies;
    Values values;
    Keys changed, erased, lifecycleChanged;
    Lifecycles lifecycles;
  };
  const auto acknowledged = [](ServerDO& o) { o.clearTransactions(o.currentTransaction()); };
  const Case cases[] = {
      {"the same value twice", [](ServerDO& o) { o.setPersistantKey("a", "1"); },
       [](ServerDO& o) { o.setPersistantKey("a", "1"); }, 0, false, {{"a", "1"}}, {"a"}, {}, {}, {{"a", P}}},
      {"a new persistent key", nullptr, [](ServerDO& o) { o.setPersistantKey("a", "1"); }, 1, true, {{"a", "1"}},
       {"a"}, {}, {}, {{"a", P}}},
      {"a new expiring key", nullptr, [](ServerDO& o) { o.setExpiringKey("a", "1"); }, 1, true, {{"a", "1"}}, {"a"},
       {}, {"a"}, {{"a", E}}},
      {"an expiring key turned persistent",
       [&](ServerDO& o) {
         o.setExpiringKey("a", "1");
         acknowledged(o);
       },
       [](ServerDO& o) { o.setPersistantKey("a", "1"); }, 0, true, {{"a", "1"}}, {}, {}, {"a"}, {{"a", P}}},
      {"erasing a key known from the store", [](ServerDO& o) { o.combine({{"a", "0"}}, "1.0"); },
       [](ServerDO& o) { o.eraseKey("a"); }, 1, true, {}, {}, {"a"}, {}, {}},
      {"erasing an acknowledged expiring key",
       [&](ServerDO& o) {
         o.setExpiringKey("a", "1");
         acknowledged(o);
       },
       [](ServerDO& o) { o.eraseKey("a"); }, 2, true, {}, {}, {"a"}, {"a"}, {}},
      {"erasing an expiring key not yet announced", [](ServerDO& o) { o.setExpiringKey("a", "1"); },
       [](ServerDO& o) { o.eraseKey("a"); }, 1, true, {}, {}, {"a"}, {"a"}, {}},
      {"erasing an unknown key", nullptr, [](ServerDO& o) { o.eraseKey("z"); }, 0, false, {}, {}, {}, {}, {}},
      {"a merge keeps the unacknowledged change", [](ServerDO& o) { o.setKey("a", "1"); },
       [](ServerDO& o) { o.combine({{"a", "0"}, {"b", "2"}}, ""); }, 0, true, {{"a", "1"}, {"b", "2"}}, {"a"}, {},
       {}, {}},
      {"the same merge again changes nothing",
       [](ServerDO& o) {
         o.setKey("a", "1");
         o.combine({{"a", "0"}, {"b", "2"}}, "");
       },
       [](ServerDO& o) { o.combine({{"a", "0"}, {"b", "2"}}, ""); }, 0, false, {{"a", "1"}, {"b", "2"}}, {"a"}, {},
       {}, {}},
      {"a merge keeps the local erasure",
       [](ServerDO& o) {
         o.combine({{"a", "0"}, {"b", "1"}}, "");
         o.eraseKey("a");
       },
       [](ServerDO& o) { o.combine({{"a", "0"}, {"b", "1"}}, ""); }, 0, false, {{"b", "1"}}, {}, {"a"}, {}, {}},
      {"a merge drops the life cycle of a key the store lacks",
       [&](ServerDO& o) {
         o.setExpiringKey("c", "1");
         acknowledged(o);
       },
       [](ServerDO& o) { o.combine({{"b", "1"}}, ""); }, 0, true, {{"b", "1"}}, {}, {}, {}, {}},
      {"clearing an earlier push after a later write",
       [](ServerDO& o) {
         o.setKey("a", "1");
         o.setExpiringKey("b", "2");
         o.eraseKey("a");
         o.setKey("c", "3");
       },
       [](ServerDO& o) { o.clearTransactions(o.currentTransaction() - 1); }, 0, false,
       {{"b", "2"}, {"c", "3"}}, {"b", "c"}, {"a"}, {"b"}, {{"b", E}}},
      {"clearing the current push",
       [](ServerDO& o) {
         o.setExpiringKey("b", "2");
         o.eraseKey("a");
         o.combine({{"a", "0"}, {"b", "2"}}, "");
         o.eraseKey("a");
       },
       [](ServerDO& o) { o.clearTransactions(o.currentTransaction()); }, 0, false, {{"b", "2"}}, {}, {}, {},
       {{"b", E}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    object = SmartPtr<Account>(new Account());
    object->changeSignal().connect(&listener, &ChangeListener::onChange, listener.getThreadInfo());
    if (c.given) c.given(*object);
    settle();
    const unsigned before = object->currentTransaction();
    c.act(*object);
    EXPECT_EQ(object->currentTransaction() - before, c.rise);
    EXPECT_EQ(settle() != 0, c.notifies);
    Values values;
    for (const std::string& key : object->get()) values[key] = object->get(key);
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(object->changedKeys(), c.changed);
    EXPECT_EQ(object->erasedKeys(), c.erased);
    EXPECT_EQ(object->lifecycleChanges(), c.lifecycleChanged);
    EXPECT_EQ(object->lifecycles(), c.lifecycles);
  }
}

TEST_F(ServerObject, ANewObjectHasNothingToSendAndNotifiesOnlyRealStateChanges)
{
  EXPECT_FALSE(object->changesNotYetSent());
  object->setKey("a", "1");
  EXPECT_TRUE(object->changesNotYetSent());
  object->setSentTransaction(object->currentTransaction());
  EXPECT_FALSE(object->changesNotYetSent());
  settle();
  object->addState(ServerDO::ALIVE_ON_SERVER);
  object->addState(ServerDO::CONNECTED_TO_SERVER);
  EXPECT_EQ(object->syncState(), 3u);
  EXPECT_EQ(settle(), 1);
  object->addState(ServerDO::ALIVE_ON_SERVER);
  EXPECT_EQ(settle(), 0);
  object->removeState(ServerDO::CONNECTED_TO_SERVER);
  EXPECT_EQ(object->syncState(), 1u);
  EXPECT_EQ(settle(), 1);
}

TEST_F(ServerObject, PendingAndExpiringKeysAreAddedWithoutReplacingWhatIsThere)
{
  object->combine({{"s", "store"}}, "");
  object->setPersistantKey("p", "1");
  object->setExpiringKey("e", "2");
  object->setExpiringKey("f", "3");
  object->eraseKey("s");
  object->eraseKey("f");
  Values values{{"p", "mine"}};
  ServerDO::Keys erased, lifecycle, expiring;
  object->appendPendingTransactions(values, erased, lifecycle);
  EXPECT_EQ(values, (Values{{"e", "2"}, {"p", "mine"}}));
  EXPECT_EQ(erased, (ServerDO::Keys{"f", "s"}));
  EXPECT_EQ(lifecycle, (ServerDO::Keys{"e", "f"}));
  Values withExpiring{{"e", "old"}};
  object->appendExpiringKeyValues(withExpiring, expiring);
  EXPECT_EQ(withExpiring, (Values{{"e", "old"}}));
  EXPECT_EQ(expiring, (ServerDO::Keys{"e"}));
}

TEST_F(ServerObject, PersistentValuesLeaveOutExpiringKeysOnly)
{
  object->combine({{"fromStore", "0"}}, "");
  object->setPersistantValues({{"b", "2"}, {"a", "1"}});
  object->setExpiringKey("online", "1");
  object->setKey("plain", "x");
  EXPECT_EQ(object->getPersistantValues(), (Values{{"a", "1"}, {"b", "2"}, {"fromStore", "0"}, {"plain", "x"}}));
}

TEST_F(ServerObject, WildcardReadsMatchTheWholeKeyInKeyOrder)
{
  object->combine({{"Chat~2", "two"}, {"Chat~10", "ten"}, {"Chatter", "no"}, {"xChat~1", "no"}}, "");
  EXPECT_TRUE(object->has_w_pattern("Chat~*"));
  EXPECT_TRUE(object->has_w_pattern("Chat~?"));
  EXPECT_FALSE(object->has_w_pattern("Chat"));
  EXPECT_EQ(object->get_w_pattern("Chat~*"), "ten");
  EXPECT_EQ(object->get_w_pattern("Chat~?"), "two");
  EXPECT_EQ(object->get_w_pattern("Nothing*"), "");
  object->combine({{"Note~a", sl::asJsonString(Note("first", 1))}, {"Note~b", sl::asJsonString(Note("second", 2))},
                   {"Other", sl::asJsonString(Note("other", 3))}},
                  "");
  const auto notes = object->getAsValues<Note>("Note~*");
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0]->text, "first");
  EXPECT_EQ(notes[1]->number, 2);
}

TEST_F(ServerObject, TypedReadsDecodeTheCodecTextAndKeepOrDefaultOnAMissingKey)
{
  object->combine({{"n", sl::asJsonString(42)}, {"t", sl::asJsonString(std::string("hallo"))},
                   {"note", sl::asJsonString(Note("x", 7))}, {"bad", "not json"}},
                  "");
  int number = -1;
  EXPECT_EQ(object->getAsValue(number, "n"), 42);
  number = -1;
  EXPECT_EQ(object->getAsValue(number, "missing"), -1);
  EXPECT_EQ(object->getAsValue(number, "missing", 5), 5);
  EXPECT_EQ(object->getAsValue(number, "n", 5), 42);
  std::string text = "kept";
  EXPECT_EQ(object->getAsValue(text, "t"), "hallo");
  text = "kept";
  EXPECT_EQ(object->getAsValue(text, "bad"), "kept");
  EXPECT_EQ(object->get("missing", "fallback"), "fallback");
  EXPECT_EQ(object->get("missing"), "");
  const SmartPtr<Note> note = object->getAsValue<Note>("note");
  ASSERT_TRUE(note);
  EXPECT_EQ(note->text, "x");
  EXPECT_EQ(note->number, 7);
  EXPECT_FALSE(object->getAsValue<Note>("missing"));
}

TEST_F(ServerObject, ACompressedValueReadsBackEqualAndAMissingOneIsNull)
{
  const std::string long_text(20000, 'z');
  object->setPersistantKeyAsCompressedValue("big", Note(long_text, 99));
  EXPECT_LT(object->get("big").size(), long_text.size() / 10);
  EXPECT_EQ(object->lifecycles().at("big"), ServerDO::PERSISTANT_KEY);
  const auto back = object->getAsUncompressedValue<Note>("big");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text, long_text);
  EXPECT_EQ(back->number, 99);
  EXPECT_EQ(object->getAsUncompressedValue<Note>("none"), nullptr);
}

TEST_F(ServerObject, CompressedValuesReadInTurnEachGiveTheirOwn)
{
  object->setPersistantKeyAsCompressedValue("a", Note("first", 1));
  object->setPersistantKeyAsCompressedValue("b", Note("second", 2));
  object->setPersistantKeyAsCompressedValue("again", Note("first", 1));
  // The same text gives the same stored bytes, whatever was written between.
  EXPECT_EQ(object->get("again"), object->get("a"));
  EXPECT_NE(object->get("b"), object->get("a"));
  object->setPersistantKey("plain", "not a compressed value");
  struct Case {
    const char* key;
    std::string text;
    int number;
  };
  // A value that does not decode leaves the made object as it was made,
  // also right after one that decoded.
  const Case reads[] = {{"a", "first", 1},  {"a", "first", 1}, {"plain", "", 0},     {"b", "second", 2},
                        {"plain", "", 0},   {"again", "first", 1}, {"b", "second", 2}, {"a", "first", 1}};
  for (const Case& c : reads) {
    SCOPED_TRACE(c.key);
    const auto back = object->getAsUncompressedValue<Note>(c.key);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, c.text);
    EXPECT_EQ(back->number, c.number);
  }
}

TEST(ServerObjectKinds, OnlyTheNotSubscribingKindStopsFollowingTheStore)
{
  EXPECT_TRUE(Account().subscribingServerChanges());
  EXPECT_FALSE(Archive().subscribingServerChanges());
  EXPECT_EQ(Account().getBehaviour(), application::dm::ServerStoredObject);
}

}  // namespace
