// The description of a user signed on at a computer, as the computer keeps
// it: the written form and what older writers' values read as.
#include "domainmodel/user/TemporaryUserDescription.h"

#include "presentation/JsonMessage.h"
#include "presentation/XmlMessage.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

namespace {

using application::dm::TemporaryUserDescription;
using TemporaryPtr = TemporaryUserDescription::Ptr;

TemporaryPtr readJson(const std::string& json)
{
  sl::JsonMessage message;
  message.reset(json);
  TemporaryPtr description(new TemporaryUserDescription());
  description->deserialize(message);
  return description;
}

std::string writtenJson(const TemporaryUserDescription& description)
{
  sl::JsonMessage message;
  description.serialize(message);
  return message.asCompactString();
}

// A description as the current writer stores it.
const std::string cCurrent =
    R"([["1.4","User~u1","WindowsSessionResource~r1",2,5,"LoggedOnUser","anna","remoteHost",4242,)"
    R"("2024-03-07T09:05:07:042Z"]])";

TEST(TemporaryUserDescription, ReadsAndWritesTheTenValuesOfTheCurrentForm)
{
  const TemporaryPtr d = readJson(cCurrent);
  EXPECT_EQ(d->userIdentity(), "User~u1");
  EXPECT_EQ(d->resourceIdentity(), "WindowsSessionResource~r1");
  EXPECT_EQ(d->levelableState(), application::dm::AdminRights_Active);
  EXPECT_EQ(d->windowsSessionId(), 5);
  EXPECT_EQ(d->userType(), "LoggedOnUser");
  EXPECT_EQ(d->logonName(), "anna");
  EXPECT_EQ(d->componentRole(), tirem::remoteHost);
  EXPECT_EQ(d->processId(), 4242u);
  EXPECT_EQ(d->creationTime().toISO8601_w_MS(), "2024-03-07T09:05:07:042Z");
  EXPECT_EQ(writtenJson(*d), cCurrent);
}

TEST(TemporaryUserDescription, TravelsUnderTheNameAssignedComputerThroughXml)
{
  const TemporaryPtr d = readJson(cCurrent);
  sl::XmlMessage written;
  d->serialize(written);
  std::ostringstream text;
  written.operator<<(text);
  EXPECT_NE(text.str().find("type=\"AssignedComputer\""), std::string::npos) << text.str();

  sl::XmlMessage reader;
  reader.reset(text.str());
  TemporaryUserDescription copy;
  copy.deserialize(reader);
  EXPECT_EQ(writtenJson(copy), cCurrent);
}

TEST(TemporaryUserDescription, ANewDescriptionIsEmpty)
{
  const TemporaryUserDescription d;
  EXPECT_EQ(writtenJson(d), R"([["1.4","","",0,0,"","","roleUndefined",0,"1970-01-01T00:00:00:000Z"]])");
  EXPECT_TRUE(d.creationTime().empty());
}

TEST(TemporaryUserDescription, OlderValuesReadOnlyWhatTheirVersionCarries)
{
  struct Case {
    std::string json;
    std::string type, logon;
    tirem::COMPONENT_ROLE role;
    std::uint64_t processId;
  };
  const std::uint64_t allOnes = TemporaryUserDescription::cNoProcessId;
  const Case cases[] = {
      {R"([["1.0","User~u1","r",0,1]])", "", "", tirem::roleUndefined, allOnes},
      {R"([["1.1","User~u1","r",0,1,"ConsoleUser"]])", "ConsoleUser", "", tirem::roleUndefined, allOnes},
      {R"([["1.2","User~u1","r",0,1,"ConsoleUser","Console"]])", "ConsoleUser", "Console", tirem::roleUndefined,
       allOnes},
      // Later values are not read: a 1.2 value with more in it leaves them.
      {R"([["1.2","User~u1","r",0,1,"ConsoleUser","Console","host",9,"2024-01-01T00:00:00:000Z"]])", "ConsoleUser",
       "Console", tirem::roleUndefined, allOnes},
      {R"([["1.3","User~u1","r",0,1,"ConsoleUser","Console","host"]])", "ConsoleUser", "Console", tirem::host,
       allOnes},
      // A name that is no role, or a name in another case.
      {R"([["1.4","User~u1","r",0,1,"t","l","remotehost",7,""]])", "t", "l", tirem::roleUndefined, 7},
      {R"([["1.4","User~u1","r",0,1,"t","l","",7,""]])", "t", "l", tirem::roleUndefined, 7},
      {R"([["*","User~u1","r",0,1,"t","l","guest",7,""]])", "t", "l", tirem::guest, 7},
  };
  for (const Case& c : cases) {
    const TemporaryPtr d = readJson(c.json);
    EXPECT_EQ(d->userIdentity(), "User~u1") << c.json;
    EXPECT_EQ(d->userType(), c.type) << c.json;
    EXPECT_EQ(d->logonName(), c.logon) << c.json;
    EXPECT_EQ(d->componentRole(), c.role) << c.json;
    EXPECT_EQ(d->processId(), c.processId) << c.json;
    EXPECT_TRUE(d->creationTime().empty()) << c.json;
  }
}

TEST(TemporaryUserDescription, AnOlderValueKeepsTheCreationTimeAndForgetsTheRole)
{
  TemporaryUserDescription d;
  sl::JsonMessage current;
  current.reset(cCurrent);
  d.deserialize(current);
  sl::JsonMessage old;
  old.reset(R"([["1.2","User~u2","r",0,1,"ConsoleUser","Console"]])");
  d.deserialize(old);
  EXPECT_EQ(d.creationTime().toISO8601_w_MS(), "2024-03-07T09:05:07:042Z");
  EXPECT_EQ(d.componentRole(), tirem::roleUndefined);
  EXPECT_EQ(d.processId(), TemporaryUserDescription::cNoProcessId);
}

// The missing process id of an old value travels on as all ones; JSON
// writes it as -1 and a reader takes either integer form.
TEST(TemporaryUserDescription, TheMissingProcessIdSurvivesJsonInEitherIntegerForm)
{
  const TemporaryPtr old = readJson(R"([["1.0","User~u1","r",0,1]])");
  const std::string written = writtenJson(*old);
  EXPECT_NE(written.find(",-1,"), std::string::npos) << written;
  EXPECT_EQ(readJson(written)->processId(), TemporaryUserDescription::cNoProcessId);
  EXPECT_EQ(readJson(R"([["1.4","u","r",0,1,"t","l","guest",18446744073709551615,""]])")->processId(),
            TemporaryUserDescription::cNoProcessId);
}

}  // namespace

namespace {

// What the message reading makes of a text, as its written form; nothing
// when it throws.
std::optional<std::string> readThroughMessage(const std::string& text)
{
  try {
    return writtenJson(*readJson(text));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// The direct read of the compact form against the message's over a table of
// texts: every text it takes reads to the same description as through the
// message, and the forms this program and older writers write are taken.
TEST(TemporaryUserDescription, TheDirectReadGivesWhatTheMessageReadsOrLeavesTheText)
{
  struct Case {
    std::string text;
    bool direct;  // taken by the direct read
  } cases[] = {
      {cCurrent, true},
      {R"([["1.0","User~u1","R~r",2,5]])", true},
      {R"([["1.1","User~u1","R~r",-1,5,"ConsoleUser"]])", true},
      {R"([["1.2","User~u1","R~r",2,5,"LoggedOnUser","anna"]])", true},
      {R"([["1.3","User~u1","R~r",2,5,"LoggedOnUser","anna","remoteHost"]])", true},
      {R"([["1.3","User~u1","R~r",2,5,"LoggedOnUser","anna","noSuchRole"]])", true},
      {R"([["*","User~u1","R~r",2,5,"T","l","remoteHost",1,"2024-03-07T09:05:07:999Z"]])", true},
      {R"([["","User~u1","R~r",2,5]])", true},
      {R"([["1.4","U\"s\\er\u0041","R~r",2,5,"T","l","remoteHost",-1,"2024-03-07T09:05:07:042Z"]])", true},
      {R"([["1.4","User~u1","R~r",2,5,"T","l","remoteHost",4242,"not a time"]])", true},
      {R"([["1.4","User~u1","R~r",2,5,"T","l","remoteHost",999999999999999999,"x"]])", true},
      {R"([["1.4","User~u1","R~r",4294967298,-4294967297,"T","l","r",0,"x"]])", true},
      // Left to the message: other spellings and forms, more or fewer values.
      {R"([["1.4","User~u1","R~r",2,5,"T","l","r",18446744073709551615,"x"]])", false},
      {R"([["1.4","User~u1","R~r",2,5,"T","l","r",1000000000000000000,"x"]])", false},
      {R"([["1.0","User~u1","R~r",2.0,5]])", false},
      {R"([["1.0","User~u1","R~r",2e0,5]])", false},
      {R"([[ "1.0","User~u1","R~r",2,5]])", false},
      {R"([["1.0","User~u1","R~r",2,5],"more"])", false},
      {R"([["1.0","User~u1","R~r",2,5,"extra"]])", false},
      {R"([["1.4","User~u1","R~r",2,5]])", false},
      {R"([["1.0","User~u1","R~r","2",5]])", false},
      {R"([["1.0","User~u1","R~r",2,true]])", false},
      {R"([["1.0","User~u1",null,2,5]])", false},
      {R"([["1.0","User~u1","R~r",2,5]])"
       " trailing",
       true},
      {R"(["1.0","User~u1","R~r",2,5])", false},
      {R"([["1.0","User~u1","R~r",2,5])", false},
      {R"({"a":1})", false},
      {"", false},
      {"not json", false},
      {"[[\"1.0\",\"U\x01\",\"R\",2,5]]", false},
  };
  for (const Case& c : cases) {
    TemporaryPtr direct(new TemporaryUserDescription());
    const bool taken = direct->readWrittenForm(c.text);
    EXPECT_EQ(taken, c.direct) << c.text;
    if (!taken) continue;
    const auto expected = readThroughMessage(c.text);
    ASSERT_TRUE(expected) << c.text;
    EXPECT_EQ(writtenJson(*direct), *expected) << c.text;
  }
}
