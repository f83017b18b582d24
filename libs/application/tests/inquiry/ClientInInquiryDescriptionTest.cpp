// Participant descriptions of an inquiry: the stored form, the reasons by
// name, the within rule and the lookups of a list of participants.
#include "TextConversion.h"
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/ClientInInquiryDescriptions.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "presentation/AsJsonString.h"
#include "presentation/JsonMessage.h"
#include "support/InquiryWorld.h"
#include "unix/SystemRandom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace application::testing {
namespace {

using dm::ClientInInquiryDescription;
using dm::ClientInInquiryDescriptions;
using dm::DateTime;

const char* const cGoldenDescription =
    "[[\"1.0\",[\"1.2\",\"E/LoggedOnUser~u1\",\"Computer~pc1\",\"CompanyAccount~acme\",\"LoggedOnUser\","
    "\"pc1/anna#0\",\"Anna\",\"Levelable_by_Myself\",3,\"Follow_User\",\"abcdefghijklmno\",\"anna\",1],"
    "\"2014-03-07T09:05:07:042Z\",\"JoinByClientAgain\",\"LeavedByUser\"]]";

SmartPtr<ClientInInquiryDescription> readDescription(const std::string& text)
{
  SmartPtr<ClientInInquiryDescription> description(new ClientInInquiryDescription());
  sl::JsonMessage message;
  message.reset(text);
  description->deserialize(message);
  return description;
}

std::string goldenWith(const std::string& join, const std::string& leave, const std::string& version = "1.0")
{
  return "[[\"" + version +
         "\",[\"1.2\",\"E/LoggedOnUser~u1\",\"Computer~pc1\",\"\",\"LoggedOnUser\",\"p\",\"A\","
         "\"Levelable_by_Myself\",0,\"Follow_User\",\"u\",\"a\",1],\"2014-03-07T09:05:07:042Z\",\"" +
         join + "\",\"" + leave + "\"]]";
}

TEST(ParticipantDescription, TheGoldenTextReadsAndIsWrittenBackUnchangedAndNotAvailable)
{
  const auto description = readDescription(cGoldenDescription);
  EXPECT_FALSE(description->isAvailable());
  EXPECT_EQ(std::string(description->userIdentity()), "E/LoggedOnUser~u1");
  EXPECT_EQ(std::string(description->uuid()), "abcdefghijklmno");
  EXPECT_EQ(std::string(description->computerIdentity()), "Computer~pc1");
  EXPECT_EQ(description->logonName(), "pc1/anna#0");
  EXPECT_EQ(description->displayName(), "Anna");
  EXPECT_EQ(description->strategy(), dm::Follow_User);
  EXPECT_FALSE(description->isSupporter());
  EXPECT_EQ(description->initialJoinDateTime(), DateTime(1394183107, 42));
  EXPECT_EQ(description->joinReason(), dm::JoinByClientAgain);
  EXPECT_EQ(description->leaveReason(), dm::LeavedByUser);
  EXPECT_FALSE(description->isWithinInquiry());
  // The stored text of the pointer is the outer array around the five.
  EXPECT_EQ(sl::asJsonString(description), cGoldenDescription);

  // Available or not, the text is the same and reads back not available.
  description->setAvailable();
  EXPECT_EQ(sl::asJsonString(description), cGoldenDescription);
  EXPECT_FALSE(readDescription(sl::asJsonString(description))->isAvailable());
}

// Stored participant lists are read again on every change of their
// inquiry: a read takes the UUID from the text and draws nothing from the
// system's random source (one system call per draw).
std::size_t gRandomDraws = 0;
void countingRandomBytes(void* buffer, std::size_t size)
{
  ++gRandomDraws;
  std::memset(buffer, 7, size);
}

TEST(ParticipantDescription, ReadingDrawsNoRandomUuid)
{
  SmartPtr<ClientInInquiryDescription> made(new ClientInInquiryDescription());
  sl::JsonMessage first;
  first.reset(cGoldenDescription);
  sl::JsonMessage second;
  second.reset(cGoldenDescription);
  gRandomDraws = 0;
  const hx::platform::RandomBytesSource previous = hx::platform::setRandomBytesSource(&countingRandomBytes);
  made->deserialize(first);
  const SmartPtr<ClientInInquiryDescription> toBeRead = ClientInInquiryDescription::toBeRead();
  toBeRead->deserialize(second);
  hx::platform::setRandomBytesSource(previous);
  EXPECT_EQ(gRandomDraws, 0u);
  for (const auto& description : {made, toBeRead}) {
    EXPECT_EQ(std::string(description->uuid()), "abcdefghijklmno");
    EXPECT_EQ(sl::asJsonString(description), cGoldenDescription);
  }
}

// The direct read of the compact form against the message's over a table of
// texts: a text it takes reads to the same description (and not available)
// as through the message; one it leaves leaves the description untouched;
// the forms this program and older writers write are taken.
TEST(ParticipantDescription, TheDirectReadGivesWhatTheMessageReadsOrLeavesTheText)
{
  const std::string lasting10 = R"(["1.0","E/LoggedOnUser~u1","Computer~pc1","","LoggedOnUser","p","A",)"
                                R"("Levelable_by_Myself",0,"Follow_User","u"])";
  const std::string lasting11 = R"(["1.1","E/x","C","","LoggedOnUser","p","A","Missing_Privileges",-7,)"
                                R"("Follow_Console","u","acc"])";
  const std::string lasting12 = R"(["1.2","E/x","C","","Supporter","p\"q","A\\B","AdminRights_Active",4294967297,)"
                                R"("Follow_Supporter","u","acc",3])";
  struct Case {
    std::string text;
    bool direct;
  } cases[] = {
      {cGoldenDescription, true},
      {goldenWith("JoinByClientAgain", "LeavedByUser"), true},
      {goldenWith("NoSuchReason", "", "0.9"), true},
      {R"([["1.0",)" + lasting10 + R"(,"2014-03-07T09:05:07:042Z","JoinByClientVeryFirstTime","UnknownLeaveReason"]])",
       true},
      {R"([["1.0",)" + lasting11 + R"(,"bad time","x","y"]])", true},
      {R"([["1.0",)" + lasting12 + R"(,"2014-03-07T09:05:07:042","","LeavedByUser"]])", true},
      {R"([["1.0",["*","E/x","C","","T","p","A","Levelable_by_Myself",0,"Follow_User","u","acc",2],"t","a","b"]])",
       true},
      // Left to the message.
      {R"([["1.0",)" + lasting10 + R"(,"t","a","b","extra"]])", false},
      {R"([["1.0",)" + lasting10 + R"(,"t","a"]])", false},
      {R"([["1.0",["1.0","E/x","C","","T","p","A","L",0,"F","u","extra"],"t","a","b"]])", false},
      {R"([["1.0",["1.2","E/x","C","","T","p","A","L",0,"F","u","acc"],"t","a","b"]])", false},
      {R"([["1.0",["1.2","E/x","C","","T","p","A","L",0.5,"F","u","acc",1],"t","a","b"]])", false},
      {R"([["1.0",["1.2","E/x","C","","T","p","A","L",0,"F","u","acc",18446744073709551615],"t","a","b"]])", false},
      {R"([["1.0","notAnArray","t","a","b"]])", false},
      {R"([["1.0", )" + lasting10 + R"(,"t","a","b"]])", false},
      {R"([["1.0",)" + lasting10 + R"(,"t","a","b"],1])", false},
      {R"([1])", false},
      {"", false},
      {"[[", false},
  };
  for (const Case& c : cases) {
    const auto direct = ClientInInquiryDescription::toBeRead();
    const bool taken = direct->readWrittenForm(c.text);
    EXPECT_EQ(taken, c.direct) << c.text;
    if (!taken) {
      EXPECT_FALSE(direct->lastingUserDescription()) << c.text;
      continue;
    }
    EXPECT_FALSE(direct->isAvailable()) << c.text;
    SmartPtr<ClientInInquiryDescription> expected;
    ASSERT_NO_THROW(expected = readDescription(c.text)) << c.text;
    EXPECT_EQ(sl::asJsonString(direct), sl::asJsonString(expected)) << c.text;
    EXPECT_EQ(direct->joinReason(), expected->joinReason()) << c.text;
    EXPECT_EQ(direct->leaveReason(), expected->leaveReason()) << c.text;
  }
}

TEST(ParticipantDescription, ReasonNamesReadByTableAndAnyOtherNameGivesTheDefault)
{
  struct Row {
    const char* join;
    const char* leave;
    dm::JoinInquiryReason expectedJoin;
    dm::LeaveInquiryReason expectedLeave;
  };
  const Row rows[] = {
      {"UnknownJoinReason", "UnknownLeaveReason", dm::UnknownJoinReason, dm::UnknownLeaveReason},
      {"JoinByClientVeryFirstTime", "KickedBySupporter", dm::JoinByClientVeryFirstTime, dm::KickedBySupporter},
      {"JoinByClientAgain", "SomebodyLoggedInLocally", dm::JoinByClientAgain, dm::SomebodyLoggedInLocally},
      {"", "", dm::UnknownJoinReason, dm::UnknownLeaveReason},
      {"joinbyclientagain", "leavedbyuser", dm::UnknownJoinReason, dm::UnknownLeaveReason},
      {"JoinByClientLater", "NumberReasons", dm::UnknownJoinReason, dm::NumberReasons},
      {"7", "HostOvertakenByOther", dm::UnknownJoinReason, dm::HostOvertakenByOther},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.join) + " / " + row.leave);
    const auto description = readDescription(goldenWith(row.join, row.leave));
    EXPECT_EQ(description->joinReason(), row.expectedJoin);
    EXPECT_EQ(description->leaveReason(), row.expectedLeave);
  }
  // Another version reads the same fields.
  const auto other = readDescription(goldenWith("JoinByClientAgain", "LeavedByUser", "7.3"));
  EXPECT_EQ(other->joinReason(), dm::JoinByClientAgain);
  EXPECT_EQ(other->leaveReason(), dm::LeavedByUser);
  EXPECT_EQ(std::string(other->uuid()), "u");
}

TEST(ParticipantDescription, ReasonTextsAndStreams)
{
  EXPECT_EQ(hx::toString(dm::JoinByClientVeryFirstTime), "JoinByClientVeryFirstTime");
  EXPECT_EQ(hx::toString(static_cast<dm::JoinInquiryReason>(7)), "unknown JoinInquiryReason id (7)");
  EXPECT_EQ(hx::toString(static_cast<dm::LeaveInquiryReason>(-1)), "unknown LeaveInquiryReason id (-1)");
  EXPECT_EQ(hx::fromString<dm::LeaveInquiryReason>("x", dm::NumberReasons, dm::KickedBySupporter),
            dm::NumberReasons);
  EXPECT_EQ(hx::fromString<dm::LeaveInquiryReason>("", dm::NumberReasons, dm::KickedBySupporter),
            dm::KickedBySupporter);
  std::istringstream in("LeavedDueToLostConnection Leaved");
  dm::LeaveInquiryReason reason = dm::UnknownLeaveReason;
  in >> reason;
  EXPECT_EQ(reason, dm::LeavedDueToLostConnection);
  in >> reason;
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(reason, dm::LeavedDueToLostConnection);
}

TEST(ParticipantDescription, OnlyLeaveReasonsOneToFiveLeaveTheInquiry)
{
  ClientInInquiryDescription description;
  for (int value = 0; value <= 6; ++value) {
    description.leaveReason(static_cast<dm::LeaveInquiryReason>(value));
    EXPECT_EQ(description.isWithinInquiry(), value == 0 || value == 6) << value;
  }
}

class ParticipantLookups : public InquiryWorld {
protected:
  // A description with the given identity, UUID and join time (seconds).
  static SmartPtr<ClientInInquiryDescription> entry(const std::string& identity, const std::string& uuid,
                                                    std::int64_t joined)
  {
    const std::string time = DateTime(joined, 0).toISO8601_w_MS();
    return readDescription("[[\"1.0\",[\"1.2\",\"" + identity +
                "\",\"Computer~pc1\",\"\",\"LoggedOnUser\",\"p\",\"A\",\"Levelable_by_Myself\",0,"
                "\"Follow_User\",\"" +
                uuid + "\",\"a\",1],\"" + time + "\",\"JoinByClientAgain\",\"UnknownLeaveReason\"]]");
  }
};

TEST_F(ParticipantLookups, FindByIdentityIsExactAndCaseSensitive)
{
  ClientInInquiryDescriptions list;
  list.push_back(entry("E/User~Anna", "u1", 10));
  list.push_back(entry("E/User~anna", "u2", 10));
  EXPECT_EQ(std::string(list.find(dm::UserIdentity("E/User~anna"))->uuid()), "u2");
  EXPECT_FALSE(list.find(dm::UserIdentity("E/User~ANNA")));
  EXPECT_FALSE(list.contains(dm::UserIdentity("E/User~Ann")));
  EXPECT_TRUE(list.contains(dm::UserIdentity("E/User~Anna")));
}

TEST_F(ParticipantLookups, TwoDescriptionsOfOneUserAreSimilarButNotExact)
{
  const auto anna = user<LoggedOnUserKind>(customer);
  const auto first = ClientInInquiryDescription::createByUser(SmartPtr<dm::User>(anna.get()));
  const auto second = ClientInInquiryDescription::createByUser(SmartPtr<dm::User>(anna.get()));
  EXPECT_NE(std::string(first->uuid()), std::string(second->uuid()));
  EXPECT_TRUE(first->isAvailable());
  EXPECT_EQ(first->joinReason(), dm::UnknownJoinReason);
  EXPECT_TRUE(first->initialJoinDateTime().empty());

  ClientInInquiryDescriptions list;
  list.push_back(first);
  EXPECT_EQ(list.findSimilar(second), first);
  EXPECT_FALSE(list.findExact(second));
  EXPECT_EQ(list.findExact(first), first);
  EXPECT_EQ(list.find(SmartPtr<dm::User>(anna.get())), first);
  // An entry of another user is not similar.
  const auto bert = user<LoggedOnUserKind>(customer, "pc2");
  EXPECT_FALSE(list.findSimilar(ClientInInquiryDescription::createByUser(SmartPtr<dm::User>(bert.get()))));
}

TEST_F(ParticipantLookups, TheOldestIsTheEarliestJoinAndOfEqualTimesTheLast)
{
  EXPECT_FALSE(ClientInInquiryDescriptions().oldestEntry());
  EXPECT_FALSE(ClientInInquiryDescriptions::selectOlder(nullptr, nullptr));
  const auto a = entry("E/User~a", "a", 20);
  const auto b = entry("E/User~b", "b", 20);
  const auto c = entry("E/User~c", "c", 30);
  EXPECT_EQ(ClientInInquiryDescriptions::selectOlder(a, b), b);
  EXPECT_EQ(ClientInInquiryDescriptions::selectOlder(nullptr, c), c);
  EXPECT_EQ(ClientInInquiryDescriptions::selectOlder(c, nullptr), c);
  EXPECT_EQ(ClientInInquiryDescriptions::selectOlder(a, c), a);
  ClientInInquiryDescriptions list;
  for (const auto& e : {c, a, b}) list.push_back(e);
  EXPECT_EQ(list.oldestEntry(), b);
}

TEST_F(ParticipantLookups, IdentitiesKeepOrderRepeatsAndLeavers)
{
  ClientInInquiryDescriptions list;
  list.push_back(entry("E/User~a", "1", 1));
  list.push_back(entry("E/User~b", "2", 1));
  list.back()->leaveReason(dm::LeavedByUser);
  list.push_back(entry("E/User~a", "3", 1));
  const std::deque<dm::UserIdentity> expected{dm::UserIdentity("E/User~a"), dm::UserIdentity("E/User~b"),
                                              dm::UserIdentity("E/User~a")};
  EXPECT_EQ(list.identities(), expected);
}

}  // namespace
}  // namespace application::testing
