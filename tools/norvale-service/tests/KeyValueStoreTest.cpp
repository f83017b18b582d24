// The store's rules on their own, on a clock the test moves: lock codes,
// times to live, subscriptions, log-off rules and the creation fault.
#include "kvs/KeyValueStore.h"
#include "rpc/ResultCodes.h"

#include <gtest/gtest.h>

namespace {

using nsvc::KeyValueStore;
using Fields = KeyValueStore::Fields;
using namespace std::chrono_literals;

class KeyValueStoreTest : public testing::Test {
protected:
  KeyValueStore::Write write(std::string key, Fields fields, std::string lockCode = "",
                             std::vector<std::string> remove = {}, std::optional<std::uint32_t> timeToLive = {})
  {
    return {std::move(key), std::move(lockCode), std::move(fields), std::move(remove), timeToLive};
  }

  std::optional<Fields> fieldsOf(const std::string& key)
  {
    const auto result = store_.get(key);
    if (result.error)
      return std::nullopt;
    return result.fields;
  }

  KeyValueStore::TimePoint now_{std::chrono::seconds(1'700'000'000)};
  KeyValueStore store_{[this] { return now_; }};
};

TEST_F(KeyValueStoreTest, AWriteWithAnotherLockCodeChangesNothing)
{
  ASSERT_EQ(store_.write(write("Computer~a", {{"x", "1"}}, "secret")).error, 0u);
  struct Case {
    const char* lockCode;
    std::uint32_t error;
  };
  for (const auto& [lockCode, error] : {Case{"", nsvc::rpc::WrongLockCode}, Case{"Secret", nsvc::rpc::WrongLockCode},
                                        Case{"secret ", nsvc::rpc::WrongLockCode}, Case{"secret", 0}}) {
    EXPECT_EQ(store_.write(write("Computer~a", {{"x", lockCode}}, lockCode, {"x"})).error, error) << lockCode;
    const Fields expected = error ? Fields{{"x", "1"}} : Fields{};
    EXPECT_EQ(fieldsOf("Computer~a"), expected) << lockCode;
  }
  EXPECT_EQ(store_.registerLogoffRule(1, write("Computer~a", {}, "other")).error, nsvc::rpc::WrongLockCode);
  EXPECT_TRUE(store_.rules().empty());
  EXPECT_EQ(store_.subscribe(1, "[\"c\",1]", "Computer~a", std::string("other")).error, nsvc::rpc::WrongLockCode);
  EXPECT_EQ(store_.subscribe(1, "[\"c\",2]", "Computer~a", std::nullopt).error, 0u) << "reads need no lock code";
  EXPECT_EQ(store_.subscribe(1, "[\"c\",3]", "Computer~none", std::string("other")).error, nsvc::rpc::DoesNotExists)
    << "a missing key is told before the lock code";
}

TEST_F(KeyValueStoreTest, EveryWriteStartsTheTimeToLiveAgain)
{
  ASSERT_EQ(store_.write(write("d~1", {{"a", "1"}}, "", {}, 100)).error, 0u);
  ASSERT_EQ(store_.subscribe(7, "id", "d~1", std::nullopt).error, 0u);
  now_ += 99s;
  ASSERT_EQ(store_.write(write("d~1", {{"b", "2"}})).error, 0u) << "a plain write keeps the time to live";
  now_ += 99s;
  EXPECT_TRUE(store_.sweep().empty());
  ASSERT_TRUE(fieldsOf("d~1"));
  now_ += 1s;
  const auto pushes = store_.sweep();
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].connection, 7u);
  EXPECT_EQ(pushes[0].id, "id");
  EXPECT_EQ(pushes[0].error, nsvc::rpc::KeyRemoved);
  EXPECT_FALSE(fieldsOf("d~1"));
  EXPECT_TRUE(store_.write(write("d~1", {})).pushes.empty()) << "the expiry ended the subscription";

  // "expire" sets it anew; 0 removes at once; missing keys are skipped.
  ASSERT_EQ(store_.write(write("d~2", {}, "", {}, 10)).error, 0u);
  EXPECT_EQ(store_.expire({"d~2", "missing"}, 1000).error, 0u);
  now_ += 999s;
  EXPECT_TRUE(fieldsOf("d~2"));
  EXPECT_EQ(store_.expire({"d~2"}, 0).error, 0u);
  EXPECT_FALSE(fieldsOf("d~2"));
}

TEST_F(KeyValueStoreTest, SubscribersGetTheWholeMapAfterEveryWriteUntilTheEntryGoes)
{
  ASSERT_EQ(store_.write(write("s~1", {{"a", "1"}})).error, 0u);
  const Fields first{{"a", "1"}};
  ASSERT_EQ(store_.subscribe(1, "one", "s~1", std::nullopt).fields, first);
  ASSERT_EQ(store_.subscribe(2, "two", "s~1", std::string("")).error, 0u);
  const auto result = store_.write(write("s~1", {{"b", "2"}}, "", {"a"}));
  ASSERT_EQ(result.pushes.size(), 2u);
  EXPECT_EQ(result.pushes[0].id, "one");
  EXPECT_EQ(result.pushes[1].id, "two");
  EXPECT_EQ(result.pushes[1].fields, (Fields{{"b", "2"}}));
  EXPECT_EQ(store_.write(write("s~1", {})).pushes.size(), 2u) << "a write that changes nothing still tells";

  EXPECT_EQ(store_.unsubscribe(1, "s~1").error, 0u);
  EXPECT_EQ(store_.unsubscribe(1, "never").error, 0u);
  const auto removed = store_.remove({"s~1", "s~1", "missing"});
  ASSERT_EQ(removed.pushes.size(), 1u) << "only the connection still subscribed hears";
  EXPECT_EQ(removed.pushes[0].connection, 2u);
  EXPECT_EQ(removed.pushes[0].error, nsvc::rpc::KeyRemoved);
}

TEST_F(KeyValueStoreTest, ARuleAppliesItsLatestListWhenItsConnectionEndsToEntriesThatStillExist)
{
  // Registered before the entry exists, then replaced as a whole.
  ASSERT_EQ(store_.registerLogoffRule(1, write("o~1", {{"x", "1"}})).error, 0u);
  EXPECT_FALSE(fieldsOf("o~1")) << "registering makes no entry";
  ASSERT_EQ(store_.registerLogoffRule(1, write("o~1", {{"$home", "HOME_OFFLINE"}}, "", {"z"})).error, 0u);
  ASSERT_EQ(store_.write(write("o~1", {{"$home", "HOME_ONLINE"}, {"z", "9"}}, "", {}, 50)).error, 0u);
  ASSERT_EQ(store_.registerLogoffRule(1, write("gone~1", {{"$home", "HOME_OFFLINE"}})).error, 0u);
  ASSERT_EQ(store_.write(write("gone~1", {})).error, 0u);
  ASSERT_EQ(store_.remove({"gone~1"}).error, 0u);
  // A rule made before its entry does not write an entry another lock code took.
  ASSERT_EQ(store_.registerLogoffRule(1, write("taken~1", {{"owner", "1"}})).error, 0u);
  ASSERT_EQ(store_.write(write("taken~1", {{"owner", "2"}}, "other")).error, 0u);
  ASSERT_EQ(store_.subscribe(2, "watch", "o~1", std::nullopt).error, 0u);
  ASSERT_EQ(store_.subscribe(1, "own", "o~1", std::nullopt).error, 0u);

  now_ += 40s;
  const auto pushes = store_.connectionEnded(1);
  ASSERT_EQ(pushes.size(), 1u) << "the ended connection's own subscription went first";
  EXPECT_EQ(pushes[0].id, "watch");
  EXPECT_EQ(pushes[0].fields, (Fields{{"$home", "HOME_OFFLINE"}}));
  EXPECT_FALSE(fieldsOf("gone~1")) << "a removed entry is not made again";
  EXPECT_EQ(fieldsOf("taken~1"), (Fields{{"owner", "2"}}));
  EXPECT_TRUE(store_.rules().empty());
  now_ += 40s;
  EXPECT_TRUE(fieldsOf("o~1")) << "applying the rule was a write, which started the time to live again";
  EXPECT_TRUE(store_.connectionEnded(1).empty()) << "a rule applies once";
}

TEST_F(KeyValueStoreTest, TheCreationFaultHitsExactlyTheNthCreationOfItsType)
{
  store_.failCreation("Computer", 3, nsvc::rpc::WrongLockCode);
  const std::pair<const char*, std::uint32_t> writes[] = {
    {"Computer~a", 0},  {"Computer~a", 0},  // the second is no creation
    {"Other~a", 0},     {"Computer", 0},     // another type; a key without "~" is all type, the second
    {"Computer~b", nsvc::rpc::WrongLockCode}, {"Computer~b", 0},
  };
  for (const auto& [key, error] : writes)
    EXPECT_EQ(store_.write(write(key, {{"k", "v"}})).error, error) << key;
  EXPECT_TRUE(store_.seed("Computer~c", {}, "").empty()) << "a seed is no write and counts not";

  store_.failCreation("SessionName", 1, 4711);
  EXPECT_EQ(store_.write(write("SessionName~1", {}, "code")).error, 4711u);
  EXPECT_FALSE(fieldsOf("SessionName~1")) << "the failed creation changed nothing";
  store_.failCreation("SessionName", 2, 4711);
  store_.failCreation("SessionName", 0, 0);
  EXPECT_EQ(store_.write(write("SessionName~1", {}, "code")).error, 0u) << "nth 0 cleared it";
}

}  // namespace
