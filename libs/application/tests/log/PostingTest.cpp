// Chat postings: the kinds' names, the displayed text of each kind, the
// serialised form, and equality.
#include "TextConversion.h"
#include "domainmodel/log/Posting.h"
#include "presentation/AsJsonString.h"
#include "presentation/JsonMessage.h"
#include "support/KnownInstants.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace application::dm;

using application::testing::k20140307T090507;

Posting made(PostType type, const std::string& sender, const std::string& text, std::vector<std::string> tokens,
             DateTime time = DateTime(k20140307T090507, 42))
{
  Posting posting;
  posting.type = type;
  posting.senderName = sender;
  posting.text = text;
  posting.tokens = std::move(tokens);
  posting.time = time;
  return posting;
}

// The posting as the store keeps it, read back into a fresh one.
Posting storedAndRead(const Posting& posting)
{
  sl::JsonMessage message;
  message.reset(sl::asJsonString(posting));
  Posting read;
  read.deserialize(message);
  return read;
}

TEST(PostType, NamesPrintAndReadBack)
{
  for (PostType type : {UNKNOWN, CHAT, LOG, COMMENT}) {
    const std::string name = hx::toString(type);
    EXPECT_EQ(hx::fromString<PostType>(name), type) << name;
  }
  EXPECT_EQ(hx::toString(CHAT), "CHAT");
  EXPECT_EQ(hx::toString(COMMENT), "COMMENT");
  EXPECT_EQ(hx::toString(static_cast<PostType>(7)), "unknown PostType id (7)");
}

TEST(PostType, AWordOutsideTheTableFailsAndLeavesTheValue)
{
  for (const char* word : {"chat", "Chat", "POSTING", ""}) {
    SCOPED_TRACE(word);
    std::istringstream in(word);
    PostType value = LOG;
    in >> value;
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(value, LOG);
    EXPECT_EQ(hx::fromString<PostType>(word), UNKNOWN);
  }
}

// The stream-free conversions of the stored postings agree with the
// streams: a name of the table both ways, anything else left to them.
TEST(PostType, TheDirectConversionsAgreeWithTheStreams)
{
  for (PostType type : {UNKNOWN, CHAT, LOG, COMMENT}) {
    const std::string* name = postTypeName(type);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(*name, hx::toString(type));
    PostType read = static_cast<PostType>(9);
    EXPECT_TRUE(postTypeOfName(*name, read));
    EXPECT_EQ(read, type);
  }
  EXPECT_EQ(postTypeName(static_cast<PostType>(7)), nullptr);
  for (const char* word : {"chat", " CHAT", "CHAT ", "LOGS", "", "unknown PostType id (7)"}) {
    PostType read = COMMENT;
    EXPECT_FALSE(postTypeOfName(word, read)) << word;
    EXPECT_EQ(read, COMMENT) << word;
  }
}

// Names with blanks around them are not the stored form, but the streams
// read them, and so does a posting.
TEST(Posting, ATypeNameTheStreamsReadIsReadAsTheyReadIt)
{
  sl::JsonMessage message;
  message.reset(R"(["1.0"," COMMENT","Anna","x","2014-03-07T09:05:07:042Z",["-1"],""])");
  Posting read = made(CHAT, "old", "old text", {"a"});
  read.deserialize(message);
  EXPECT_EQ(read.type, COMMENT);
}

TEST(Posting, DisplayedTextByKind)
{
  struct Case {
    const char* name;
    Posting posting;
    std::string shown;
  };
  const Case cases[] = {
      {"chat line", made(CHAT, "Anna", "%1 sends %2", {"alpha", "report.txt", "-1"}), "alpha sends report.txt"},
      {"chat line with a marker", made(CHAT, "Anna", "step %1", {"-1"}), "step -1"},
      {"comment", made(COMMENT, "Fernwartungskommentar", "Startkommentar: %1", {"standard0", "2", "ok", "-1"}),
       "Startkommentar: standard0"},
      {"log 30 from %0", made(LOG, "System", "", {"X", "Y", "Z", "30"}),
       "X konnte die Systeminformationen von Y nicht abrufen. Z"},
      {"log 4 from %1", made(LOG, "System", "", {"X", "ROLE_CLIENT", "4"}), "X hat die Fernwartung begonnen."},
      {"log 29 short of parameters", made(LOG, "System", "", {"X", "29"}),
       "X hat die Systeminformationen (29) von %3 erhalten."},
      {"log ignores its raw text", made(LOG, "System", "own text", {"X", "5"}), "X hat die Fernwartung beendet."},
      {"log without any token", made(LOG, "System", "", {}), ""},
      {"log of an unknown number", made(LOG, "System", "", {"77"}),
       "Unbekannte Log-Ereignis-ID: 77. Bitte updaten Sie das norvale Modul."},
      {"unknown kind", made(UNKNOWN, "Anna", "hidden", {"-1"}), ""},
      {"kind beyond the table", made(static_cast<PostType>(9), "Anna", "hidden", {"-1"}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.posting.postingText(), c.shown);
  }
}

TEST(Posting, ALogParameterHoldingAMarkerIsNotExpandedAgain)
{
  EXPECT_EQ(made(LOG, "System", "", {"x%1y", "4"}).postingText(), "x%1y hat die Fernwartung begonnen.");
  EXPECT_EQ(made(LOG, "System", "", {"a%2b", "c", "0"}).postingText(), "a%2b wird vom Supporter zu c übertragen.");
}

TEST(Posting, TheStoredFormHasTheTextFourthAndTheTimeFifth)
{
  Posting posting = made(CHAT, "Anna", "hi %1", {"-1"});
  posting.senderIdentity = UserIdentity("home-a/LoggedOnUser~anna");
  EXPECT_EQ(sl::asJsonString(posting),
            R"(["1.0","CHAT","Anna","hi %1","2014-03-07T09:05:07:042Z",["-1"],"home-a/LoggedOnUser~anna"])");
}

TEST(Posting, ReadingTakesEverySevenValuesWhateverTheVersion)
{
  sl::JsonMessage message;
  message.reset(R"(["0.9","LOG","System","","2014-03-07T09:05:07:042Z",["X","4"],""])");
  Posting read = made(CHAT, "old", "old text", {"a", "b", "c"});
  read.senderIdentity = UserIdentity("old/identity");
  read.deserialize(message);
  EXPECT_EQ(read.type, LOG);
  EXPECT_EQ(read.senderName, "System");
  EXPECT_EQ(read.text, "");
  EXPECT_EQ(read.time, DateTime(k20140307T090507, 42));
  EXPECT_EQ(read.tokens, (std::vector<std::string>{"X", "4"}));
  EXPECT_EQ(read.senderIdentity, "");
  EXPECT_EQ(read.postingText(), "X hat die Fernwartung begonnen.");
}

TEST(Posting, NonLatinTextsSurviveTheStoreAndTheDisplay)
{
  Posting chat = made(CHAT, "Jürgen €", "Grüße, das kostet 5 € — %1", {"ok", "-1"});
  const Posting chatRead = storedAndRead(chat);
  EXPECT_EQ(chatRead.senderName, "Jürgen €");
  EXPECT_EQ(chatRead.text, "Grüße, das kostet 5 € — %1");
  EXPECT_EQ(chatRead.postingText(), "Grüße, das kostet 5 € — ok");

  const Posting log = storedAndRead(made(LOG, "System", "", {"Zoë ü €", "бухгалтер", "23"}));
  EXPECT_EQ(log.postingText(), "Zoë ü € steuert das System von бухгалтер fern.");
}

TEST(Posting, EqualByTimeDisplayedTextAndSender)
{
  const Posting base = made(CHAT, "Anna", "x and %1", {"y", "-1"});
  Posting sameShown = made(COMMENT, "Anna", "x and y", {"-1", "extra"});
  sameShown.senderIdentity = UserIdentity("someone/else");
  EXPECT_TRUE(base == sameShown);

  Posting later = base;
  later.time = DateTime(base.time).addMs(1);
  EXPECT_FALSE(base == later);
  EXPECT_FALSE(base == made(CHAT, "Anna ", "x and %1", {"y", "-1"}));
  EXPECT_FALSE(base == made(CHAT, "Anna", "x and %1", {"z", "-1"}));
}

}  // namespace
