// Remembered participants: the stored form with its versions, the matching
// rule by strategy, the list look-ups, the host name and the order.
#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/user/LastingUserDescriptions.h"

#include "presentation/JsonMessage.h"
#include "presentation/XmlMessage.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

namespace {

using application::dm::CompanyAccountIdentity;
using application::dm::UserIdentity;
using application::dm::LastingUserDescription;
using application::dm::LastingUserDescriptions;
using LastingPtr = LastingUserDescription::Ptr;

// The fields of a stored description, in the order of its stored form.
struct Stored {
  std::string version = "1.2";
  std::string user = "User~u1";
  std::string computer = "Computer~c1";
  std::string company;
  std::string type = "LoggedOnUser";
  std::string logonPath = "c1/anna";
  std::string display = "anna (host1)";
  std::string rights = "AdminRights_Active";
  int session = 3;
  std::string strategy = "Follow_User";
  std::string uuid = "uuid-1";
  std::string account = "anna";
  int os = 1;
};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The JSON text of a stored description; `fields` of them, counted from
// the first (an older writer writes fewer).
std::string storedJson(const Stored& s, int fields = 13)
{
  const std::vector<std::string> all = {
      quoted(s.version),  quoted(s.user),  quoted(s.computer),         quoted(s.company), quoted(s.type),
      quoted(s.logonPath), quoted(s.display), quoted(s.rights), std::to_string(s.session), quoted(s.strategy),
      quoted(s.uuid),     quoted(s.account), std::to_string(s.os)};
  std::string text = "[[";
  for (int i = 0; i < fields; ++i) text += (i ? "," : "") + all[i];
  return text + "]]";
}

LastingPtr readLasting(const std::string& json)
{
  sl::JsonMessage message;
  message.reset(json);
  LastingPtr description(new LastingUserDescription());
  description->deserialize(message);
  return description;
}

LastingPtr readLasting(const Stored& s) { return readLasting(storedJson(s)); }

// Written into a message of kind M, printed, and read back from the text.
template <class M>
LastingPtr roundTrip(const LastingUserDescription& description)
{
  M written;
  description.serialize(written);
  std::ostringstream text;
  written.operator<<(text);
  M reader;
  reader.reset(text.str());
  LastingPtr copy(new LastingUserDescription());
  copy->deserialize(reader);
  return copy;
}

TEST(LastingUserDescription, StartsEmptyWithARandomUuid)
{
  const LastingUserDescription a, b;
  EXPECT_TRUE(a.userIdentity().empty());
  EXPECT_TRUE(a.userType().empty());
  EXPECT_EQ(a.userRights(), application::dm::Levelable_by_Myself);
  EXPECT_EQ(a.windowsSessionId(), 0);
  EXPECT_EQ(a.strategy(), application::dm::Follow_Console);
  EXPECT_EQ(a.os(), tirem::osWin32);
  EXPECT_TRUE(a.isWindowUser());
  EXPECT_EQ(a.uuid().size(), std::string(application::dm::UUID::cTemplate).size());
  EXPECT_NE(a.uuid(), b.uuid());
}

TEST(LastingUserDescription, WritesItsFieldsInOrderAndReadsThemBack)
{
  const LastingPtr original = readLasting(Stored{});
  sl::JsonMessage json;
  original->serialize(json);
  EXPECT_EQ(json.asCompactString(),
            R"j([["1.2","User~u1","Computer~c1","","LoggedOnUser","c1/anna","anna (host1)","AdminRights_Active",3,)j"
            R"j("Follow_User","uuid-1","anna",1]])j");

  // Through both encodings every field comes back.
  for (const bool viaXml : {false, true}) {
    const LastingPtr copy = viaXml ? roundTrip<sl::XmlMessage>(*original) : roundTrip<sl::JsonMessage>(*original);
    EXPECT_EQ(copy->userIdentity(), "User~u1");
    EXPECT_EQ(copy->computerIdentity(), "Computer~c1");
    EXPECT_TRUE(copy->companyAccountIdentity().empty());
    EXPECT_EQ(copy->userType(), "LoggedOnUser");
    EXPECT_EQ(copy->logonPath(), "c1/anna");
    EXPECT_EQ(copy->displayName(), "anna (host1)");
    EXPECT_EQ(copy->userRights(), application::dm::AdminRights_Active);
    EXPECT_EQ(copy->windowsSessionId(), 3);
    EXPECT_EQ(copy->strategy(), application::dm::Follow_User);
    EXPECT_EQ(copy->uuid(), "uuid-1");
    EXPECT_EQ(copy->accountName(), "anna");
    EXPECT_EQ(copy->os(), tirem::osMacOSx);
  }
}

TEST(LastingUserDescription, OlderValuesKeepWhatTheyDoNotCarry)
{
  struct Case {
    std::string version;
    int fields;
    std::string account;
    tirem::_OS os;
  };
  const Case cases[] = {
      {"1.0", 11, "", tirem::osWin32},
      {"1.1", 12, "anna", tirem::osWin32},
      {"1.2", 13, "anna", tirem::osMacOSx},
      // The wildcard carries everything.
      {"*", 13, "anna", tirem::osMacOSx},
      // A later writer's value is read as far as this program knows it.
      {"1.9", 13, "anna", tirem::osMacOSx},
  };
  for (const Case& c : cases) {
    Stored s;
    s.version = c.version;
    const LastingPtr d = readLasting(storedJson(s, c.fields));
    EXPECT_EQ(d->accountName(), c.account) << c.version;
    EXPECT_EQ(d->os(), c.os) << c.version;
    EXPECT_EQ(d->uuid(), "uuid-1") << c.version;
  }
}

TEST(LastingUserDescription, UnknownNamesFallBack)
{
  struct Case {
    std::string rights, strategy;
    application::dm::UAC_Level_State readRights;
    application::dm::UserFittingStrategy readStrategy;
  };
  const Case cases[] = {
      {"", "", application::dm::Missing_Privileges, application::dm::Follow_User},
      {"admin", "Follow_Nobody", application::dm::Missing_Privileges, application::dm::Follow_User},
      {"SystemRights_Active", "Follow_Supporter", application::dm::SystemRights_Active,
       application::dm::Follow_Supporter},
      // Names are exact.
      {"systemrights_active", "follow_console", application::dm::Missing_Privileges, application::dm::Follow_User},
  };
  for (const Case& c : cases) {
    Stored s;
    s.rights = c.rights;
    s.strategy = c.strategy;
    const LastingPtr d = readLasting(s);
    EXPECT_EQ(d->userRights(), c.readRights) << c.rights;
    EXPECT_EQ(d->strategy(), c.readStrategy) << c.strategy;
  }
}

TEST(LastingUserDescription, StrategyNamesPrintAndAnUnnamedValueSaysSo)
{
  EXPECT_EQ(hx::toString(application::dm::Follow_Supporter), "Follow_Supporter");
  EXPECT_EQ(hx::toString(static_cast<application::dm::UserFittingStrategy>(7)), "unknown UserFittingStrategy id (7)");
}

TEST(LastingUserDescription, MatchingFollowsTheCommonStrategy)
{
  // Each case changes the second description from the first one, both
  // without identities unless the case gives them.
  struct Case {
    const char* what;
    std::string strategyA, strategyB;
    void (*change)(Stored&);
    bool same;
  };
  const auto none = [](Stored&) {};
  const Case cases[] = {
      {"console, same computer", "Follow_Console", "Follow_Console", [](Stored& s) { s.logonPath = "c1/bob"; s.session = 9; }, true},
      {"console, other computer", "Follow_Console", "Follow_Console", [](Stored& s) { s.computer = "Computer~c2"; }, false},
      {"user, all three equal", "Follow_User", "Follow_User", [](Stored& s) { s.display = "other"; s.account = "x"; }, true},
      {"user, other path", "Follow_User", "Follow_User", [](Stored& s) { s.logonPath = "c1/bob"; }, false},
      {"user, other session", "Follow_User", "Follow_User", [](Stored& s) { s.session = 4; }, false},
      {"user, other computer", "Follow_User", "Follow_User", [](Stored& s) { s.computer = "Computer~c2"; }, false},
      {"supporter, other computer", "Follow_Supporter", "Follow_Supporter", [](Stored& s) { s.computer = "Computer~c2"; s.logonPath = "x"; }, true},
      {"supporter, other account", "Follow_Supporter", "Follow_Supporter", [](Stored& s) { s.account = "bob"; }, false},
      {"supporter, other company", "Follow_Supporter", "Follow_Supporter", [](Stored& s) { s.company = "CompanyAccount~2"; }, false},
      // The console session and another session of the same person differ.
      {"console against user", "Follow_Console", "Follow_User", none, false},
      // Text comparisons are exact.
      {"user, path in other case", "Follow_User", "Follow_User", [](Stored& s) { s.logonPath = "C1/anna"; }, false},
  };
  for (const Case& c : cases) {
    Stored a;
    a.user.clear();
    a.company = "CompanyAccount~1";
    a.strategy = c.strategyA;
    Stored b = a;
    b.strategy = c.strategyB;
    b.uuid = "uuid-2";
    c.change(b);
    EXPECT_EQ(readLasting(a)->isSameUser(readLasting(b)), c.same) << c.what;
    EXPECT_EQ(readLasting(b)->isSameUser(readLasting(a)), c.same) << c.what;
  }
}

TEST(LastingUserDescription, AnEqualIdentityMatchesWhateverTheStrategies)
{
  Stored a;
  a.strategy = "Follow_Console";
  Stored b;
  b.strategy = "Follow_User";
  b.computer = "Computer~c2";
  EXPECT_TRUE(readLasting(a)->isSameUser(readLasting(b)));
  // Only the side that has an identity counts it.
  b.user = "User~u2";
  EXPECT_FALSE(readLasting(a)->isSameUser(readLasting(b)));
  EXPECT_FALSE(readLasting(a)->isSameUser(LastingPtr()));
}

TEST(LastingUserDescription, UserIdentityComparisons)
{
  const LastingPtr present = readLasting(Stored{});
  EXPECT_TRUE(present->isSameUser(UserIdentity("User~u1")));
  EXPECT_FALSE(present->isSameUser(UserIdentity("User~u2")));

  const LastingPtr a = LastingUserDescription::createByRegisteredSupporter("Anna", "anna", CompanyAccountIdentity("1"));
  const LastingPtr b = LastingUserDescription::createByRegisteredSupporter("Bob", "bob", CompanyAccountIdentity("1"));
  EXPECT_FALSE(a->isSameUser(UserIdentity()));
  EXPECT_TRUE(LastingUserDescription::haveEqualUserIdentities(a, b));
  EXPECT_FALSE(LastingUserDescription::haveEqualUserIdentities(a, present));
  EXPECT_FALSE(LastingUserDescription::haveEqualUserIdentities(a, LastingPtr()));
  EXPECT_FALSE(LastingUserDescription::haveEqualUUIDs(a, b));
  EXPECT_TRUE(LastingUserDescription::haveEqualUUIDs(a, readLasting(storedJson([&] {
    Stored s;
    s.uuid = a->uuid();
    return s;
  }()))));
  EXPECT_FALSE(LastingUserDescription::haveEqualUUIDs(LastingPtr(), a));
}

TEST(LastingUserDescription, ARegisteredSupporterIsASupporterWithoutIdentity)
{
  const LastingPtr d = LastingUserDescription::createByRegisteredSupporter("Anna A.", "anna", CompanyAccountIdentity("42"));
  EXPECT_EQ(d->strategy(), application::dm::Follow_Supporter);
  EXPECT_EQ(d->companyAccountIdentity(), "CompanyAccount~42");
  EXPECT_TRUE(d->isSupporter());
  EXPECT_TRUE(d->userIdentity().empty());
  EXPECT_EQ(d->displayName(), "Anna A.");
  EXPECT_EQ(d->accountName(), "anna");
  EXPECT_EQ(d->os(), tirem::osDontCare);
  EXPECT_FALSE(d->isWindowUser());
  ASSERT_EQ(d->uuid().size(), 15u);
  EXPECT_EQ(d->uuid().find_first_not_of("012345678abcdefghijklmnopqrstuvwxy"), std::string::npos);
  EXPECT_TRUE(d->computerIdentity().empty());
  EXPECT_TRUE(d->logonPath().empty());
}

TEST(LastingUserDescriptions, FindSimilarFindsTheRegisteredSupporterThatFindByIdentityMisses)
{
  const LastingPtr registered =
      LastingUserDescription::createByRegisteredSupporter("Anna", "anna", CompanyAccountIdentity("1"));
  Stored later;
  later.user = "User~present";
  later.company = "CompanyAccount~1";
  later.type = "Supporter";
  later.strategy = "Follow_Supporter";
  const LastingPtr present = readLasting(later);
  const LastingPtr other = readLasting(Stored{});

  const LastingUserDescriptions list({other, registered});
  EXPECT_EQ(list.findSimilar(present), registered);
  EXPECT_FALSE(list.find(present->userIdentity()));
  EXPECT_FALSE(list.contains(present->userIdentity()));
  EXPECT_EQ(list.find(UserIdentity("User~u1")), other);
  EXPECT_TRUE(list.contains(UserIdentity("User~u1")));
  EXPECT_FALSE(list.findSimilar(LastingPtr()));
}

TEST(LastingUserDescriptions, LookUpsGiveTheFirstFitInInsertionOrder)
{
  Stored s;
  s.uuid = "first";
  const LastingPtr first = readLasting(s);
  s.uuid = "second";
  const LastingPtr second = readLasting(s);
  const LastingPtr registered = LastingUserDescription::createByRegisteredSupporter("A", "a", CompanyAccountIdentity("1"));

  LastingUserDescriptions list;
  list.push_back(first);
  list.push_back(second);
  list.push_back(registered);
  EXPECT_EQ(list.find(UserIdentity("User~u1")), first);
  EXPECT_EQ(list.findSimilar(second), first);
  EXPECT_EQ(list.findExact(second), second);
  EXPECT_FALSE(list.findExact(LastingPtr()));
  EXPECT_FALSE(list.findExact(readLasting(storedJson([] {
    Stored other;
    other.uuid = "third";
    return other;
  }()))));
  const std::deque<UserIdentity> ids = list.identities();
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], "User~u1");
  EXPECT_EQ(ids[1], "User~u1");
  EXPECT_TRUE(ids[2].empty());
  EXPECT_TRUE(LastingUserDescriptions().identities().empty());
}

TEST(LastingUserDescription, HostNameEndsAtTheFirstSlashOrHash)
{
  const std::pair<std::string, std::string> cases[] = {
      {"host1/anna", "host1"},  {"host1#2/anna", "host1"}, {"host1/a#b", "host1"},
      {"plainpath", "plainpath"}, {"/anna", ""},            {"", ""},
  };
  for (const auto& [path, host] : cases) {
    Stored s;
    s.logonPath = path;
    EXPECT_EQ(readLasting(s)->hostName(), host) << path;
  }
}

TEST(LastingUserDescription, OrdersByUuidTextBytewise)
{
  const auto withUuid = [](const std::string& uuid) {
    Stored s;
    s.uuid = uuid;
    return readLasting(s);
  };
  struct Case {
    std::string a, b;
    bool less;
  };
  const Case cases[] = {
      {"abc", "abcd", true}, {"abcd", "abc", false}, {"abd", "abcz", false},
      {"B", "a", true},      {"abc", "abc", false},  {"a\x7f", "a\x80", true},
  };
  for (const Case& c : cases) EXPECT_EQ(*withUuid(c.a) < *withUuid(c.b), c.less) << c.a << " < " << c.b;
}

}  // namespace
