// The stored form of a support-case summary: the compact positional JSON
// text byte for byte, the round trip, the fields each older version
// carries, and texts that are no summary's.
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "support/SummaryValues.h"
#include "support/TimeZone.h"

#include "PersonTexts.h"
#include "StringUtils.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace application::dm;
using application::testing::fieldsOf;
using application::testing::fullSummary;

// The full summary under a zone one hour east of UTC without summer time.
const std::string cGoldenAbstract =
    R"([["1.5","Jürgen Müller","Anna Support","anna@acme.example","+49 30 1234","info@acme.example",)"
    R"("Acme € GmbH","#102030","#ffffff",)"
    R"([["www.acme.example","ende","443","https","","","",12],[[640,480]],7],)"
    R"(["1.0",[[[["2014-03-05T07:05:09:250Z","Anna Support"]],"1.0","CHAT","Anna Support","Grüße, 5 €",)"
    R"("2014-03-05T07:05:09:250Z",["-1"],"Supporter~anna"]]],)"
    R"(["1.0",[[[["2014-03-05T07:04:10:250Z","System"]],"1.0","CHAT","System","Start",)"
    R"("2014-03-05T07:04:10:250Z",["-1"],"Supporter~anna"]]],)"
    R"(754,true,true,true,true,true,"SupporterCreatedSupportCase",)"
    R"("2014-03-05T08:04:09+01:00","2014-03-05T10:30:00+01:00","acme#anna@acme.example","0123456789"]])";

// The stored text with the version replaced and the array cut to `positions`.
std::string storedAs(const std::string& version, std::size_t positions)
{
  boost::json::value root = boost::json::parse(InquiryAbstractValue::asJson(fullSummary()));
  boost::json::array& summary = root.as_array().at(0).as_array();
  summary.at(0) = version.c_str();
  summary.resize(positions);
  return boost::json::serialize(root);
}

TEST(InquiryAbstractValueJson, AFullSummaryIsOneArrayOfItsTwentyThreePositionsCompactAndRaw)
{
  application::testing::TimeZone zone("CET-1");
  const std::string text = InquiryAbstractValue::asJson(fullSummary());
  EXPECT_EQ(text, cGoldenAbstract);
  const boost::json::value parsed = boost::json::parse(text);
  ASSERT_EQ(parsed.as_array().size(), 1u);
  EXPECT_EQ(parsed.as_array()[0].as_array().size(), 23u);
}

// The text of a time as the stored form carries it, made with the C
// library's calendar: a posting's or a key's with its milliseconds, the
// summary's own times in whole seconds.
std::string utcText(const DateTime& time, bool withMilliseconds)
{
  const std::time_t seconds = static_cast<std::time_t>(time.totalMs() / 1000);
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  char text[40];
  int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", fields.tm_year + 1900,
                             fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
  if (withMilliseconds)
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), ":%03d",
                            static_cast<int>(time.totalMs() % 1000));
  return std::string(text, static_cast<std::size_t>(length)) + "Z";
}

boost::json::array recordTree(const ChatRecord& record)
{
  boost::json::array entries;
  for (const auto& [key, posting] : record) {
    boost::json::array entry;
    entry.push_back(boost::json::array{boost::json::array{
        boost::json::string(utcText(key.first, true)), boost::json::string(key.second)}});
    entry.push_back("1.0");
    entry.push_back(boost::json::string(*postTypeName(posting->type)));
    entry.push_back(boost::json::string(posting->senderName));
    entry.push_back(boost::json::string(posting->text));
    entry.push_back(boost::json::string(utcText(posting->time, true)));
    boost::json::array tokens;
    for (const std::string& token : posting->tokens) tokens.push_back(boost::json::string(token));
    entry.push_back(std::move(tokens));
    entry.push_back(boost::json::string(std::string(posting->senderIdentity)));
    entries.push_back(std::move(entry));
  }
  return boost::json::array{"1.0", std::move(entries)};
}

// The stored text of a summary made from its fields by another JSON writer:
// the positions in order, every string as that writer escapes it (the same
// escapes: short ones where JSON has them, \u00xx for the other control
// characters, every other byte raw). Valid for the full summary's end page
// and under a zone of UTC.
std::string textOfTheFields(const InquiryAbstractValue& s, const char* reasonName)
{
  boost::json::array summary;
  summary.push_back("1.5");
  for (const std::string* text : {&s.clientDisplayName, &s.supporterName, &s.supporterEmail, &s.supporterTelefon,
                                  &s.companyEmail, &s.companyName, &s.clientModulColor, &s.clientModulTextColor})
    summary.push_back(boost::json::string(*text));
  summary.push_back(
      boost::json::parse(R"([["www.acme.example","ende","443","https","","","",12],[[640,480]],7])"));
  summary.push_back(recordTree(s.chatRecord));
  summary.push_back(recordTree(s.historyRecord));
  summary.push_back(static_cast<std::int64_t>(s.elapsedSeconds));
  for (const bool flag : {s.showSupporterPicture, s.showChat, s.showHistory, s.hasSupporter, s.hasCompany})
    summary.push_back(flag);
  summary.push_back(reasonName);
  summary.push_back(boost::json::string(utcText(s.creationTime, false)));
  summary.push_back(boost::json::string(utcText(s.lastSessionEndTime, false)));
  summary.push_back(boost::json::string(s.supporterAvatarId));
  summary.push_back(boost::json::string(s.companyAccountName));
  return boost::json::serialize(boost::json::array{std::move(summary)});
}

// Texts of every length up to a few blocks of 64 bytes, with quotation
// marks, backslashes, each control character, DEL and multi-byte
// characters at every offset; repeatable from the seed.
class TextMaker {
public:
  std::string next(std::size_t longest)
  {
    static const std::vector<std::string> pieces = {
        "a", "Zeile", " ", "5", "\"", "\\", "/", "\n", "\t", "\r", "\b", "\f", std::string(1, '\0'),
        "\x01", "\x1f", "\x7f", "ü", "€", "\xF0\x9F\x98\x80", "&#xA;", "Grüße"};
    std::string text;
    const std::size_t length = draw() % (longest + 1);
    // Most texts of a chat are plain: half of them have no byte to escape.
    const bool plain = draw() % 2 == 0;
    while (text.size() < length) {
      const std::string& piece = pieces[draw() % pieces.size()];
      const bool escaped = piece.size() == 1 && (static_cast<unsigned char>(piece[0]) < 0x20 || piece == "\"" ||
                                                 piece == "\\");
      if (plain && escaped) continue;
      text += piece;
    }
    return text;
  }

private:
  std::uint32_t draw()
  {
    mState = mState * 1664525u + 1013904223u;
    return mState >> 8;
  }
  std::uint32_t mState = 20140305;
};

TEST(InquiryAbstractValueJson, TheTextOfALongSummaryWithEveryKindOfByteIsWhatItsFieldsGive)
{
  application::testing::TimeZone zone("UTC0");
  TextMaker texts;
  const SmartPtr<InquiryAbstractValue> s = fullSummary();
  s->clientDisplayName = texts.next(40);
  s->supporterName = "";
  s->supporterEmail = "\"quoted\"\\back\\slash";
  s->supporterTelefon = std::string("\x01\x02\x03\x1e\x1f\x20\x7f", 7);
  s->companyEmail = "";
  s->companyName = texts.next(200);
  s->supporterAvatarId = "";
  s->companyAccountName = std::string("zero\0byte", 9);
  s->elapsedSeconds = 2147483647u;
  const PostType kinds[] = {CHAT, LOG, COMMENT};
  for (ChatRecord* record : {&s->chatRecord, &s->historyRecord}) {
    for (int i = 0; i < 600; ++i) {
      SmartPtr<Posting> posting(new Posting());
      posting->type = kinds[i % 3];
      posting->senderName = i % 5 == 0 ? std::string() : texts.next(24);
      // Some postings a day or more apart, each at its own millisecond.
      posting->time = DateTime(application::testing::cCaseBegins + i * (i % 7 == 0 ? 90000 : 11), (i * 37) % 1000);
      posting->text = texts.next(i % 4 == 0 ? 260 : 70);
      for (int t = 0; t < i % 4; ++t) posting->tokens.push_back(texts.next(12));
      if (i % 2) posting->senderIdentity = UserIdentity("home/Supporter~" + texts.next(10));
      record->emplace(ChatRecord::keyOf(*posting), posting);
    }
  }
  ASSERT_GT(s->chatRecord.size(), 500u);

  const std::string text = InquiryAbstractValue::asJson(s);
  const std::string expected = textOfTheFields(*s, "SupporterCreatedSupportCase");
  ASSERT_EQ(text.size(), expected.size());
  const auto differs = std::mismatch(text.begin(), text.end(), expected.begin());
  EXPECT_TRUE(differs.first == text.end())
      << "first difference at byte " << (differs.first - text.begin()) << ": ..."
      << text.substr(std::max<std::ptrdiff_t>(0, differs.first - text.begin() - 40), 80);
  // Written twice on one thread, the text is the same.
  EXPECT_EQ(InquiryAbstractValue::asJson(s), text);
}

// A summary as made before any look-up answered: empty texts and records and
// unset times.
TEST(InquiryAbstractValueJson, AnEmptySummaryIsItsDefaultsInOrder)
{
  application::testing::TimeZone zone("UTC0");
  const SmartPtr<InquiryAbstractValue> s(new InquiryAbstractValue());
  EXPECT_EQ(InquiryAbstractValue::asJson(s),
            R"([["1.5","","","","","","","","",[["","","","","","","",0],[[0,0]],0],["1.0",[]],["1.0",[]],)"
            R"(0,true,true,true,false,false,"Unknown_Reason","1970-01-01T00:00:00Z","1970-01-01T00:00:00Z","",""]])");
}

TEST(InquiryAbstractValueJson, AnEmptyPointerWritesNothingAndReadsBackAsNone)
{
  const std::string text = InquiryAbstractValue::asJson(SmartPtr<InquiryAbstractValue>());
  EXPECT_EQ(text, "[]");
  EXPECT_FALSE(InquiryAbstractValue::createFromJson(text));
}

TEST(InquiryAbstractValueJson, ReadingTheWrittenTextGivesEveryFieldBackTheShowFlagsIncluded)
{
  for (const bool flags : {true, false}) {
    SCOPED_TRACE(flags);
    const SmartPtr<InquiryAbstractValue> written = fullSummary();
    written->showSupporterPicture = flags;
    written->showChat = !flags;
    written->showHistory = flags;
    written->hasSupporter = !flags;
    const SmartPtr<InquiryAbstractValue> read = InquiryAbstractValue::createFromJson(InquiryAbstractValue::asJson(written));
    ASSERT_TRUE(read);
    EXPECT_EQ(fieldsOf(*read), fieldsOf(*written));
  }
}

// Every person's text as the supporter's and the customer's name and as a
// stored chat line comes back from the stored form unchanged.
TEST(InquiryAbstractValueJson, TextsBeyondAsciiComeBackUnchanged)
{
  for (const norvale::testing::PersonText& c : norvale::testing::cPersonTexts) {
    SCOPED_TRACE(c.what);
    const SmartPtr<InquiryAbstractValue> written = fullSummary();
    written->supporterName = c.text;
    written->clientDisplayName = c.text;
    std::string stored;
    std::makeStringXMLConform(stored, c.text);
    application::testing::enter(written->chatRecord, application::testing::chatPosting(
                                                         c.text, application::testing::cCaseBegins + 90, stored));
    const SmartPtr<InquiryAbstractValue> read = InquiryAbstractValue::createFromJson(InquiryAbstractValue::asJson(written));
    ASSERT_TRUE(read);
    EXPECT_EQ(fieldsOf(*read), fieldsOf(*written));
    EXPECT_EQ(read->supporterName, c.text);
  }
}

TEST(InquiryAbstractValueJson, AnOlderVersionReadsOnlyTheFieldsItCarries)
{
  const SmartPtr<InquiryAbstractValue> full = fullSummary();
  const InquiryAbstractValue defaults;
  struct Case {
    std::string version;
    std::size_t positions;
    std::vector<std::string> carried;  // of the five later fields
  };
  const std::vector<std::string> later = {"reasonOfCreation", "creationTime", "lastSessionEndTime",
                                          "supporterAvatarId", "companyAccountName"};
  const std::vector<Case> cases = {
      {"1.0", 18, {}},
      {"1.0", 23, {}},
      {"0.9.5", 23, {}},
      {"1.1", 19, {"reasonOfCreation"}},
      {"1.2", 20, {"reasonOfCreation", "creationTime"}},
      {"1.3", 21, {"reasonOfCreation", "creationTime", "lastSessionEndTime"}},
      {"1.4", 22, {"reasonOfCreation", "creationTime", "lastSessionEndTime", "supporterAvatarId"}},
      {"1.5", 23, later},
      // A later writer's text: what this version knows is read, the rest
      // ignored.
      {"1.7", 23, later},
  };
  const auto fullFields = fieldsOf(*full);
  const auto defaultFields = fieldsOf(defaults);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version + " with " + std::to_string(c.positions));
    const SmartPtr<InquiryAbstractValue> read = InquiryAbstractValue::createFromJson(storedAs(c.version, c.positions));
    ASSERT_TRUE(read);
    const auto fields = fieldsOf(*read);
    for (const auto& [name, value] : fields) {
      const bool isLater = std::find(later.begin(), later.end(), name) != later.end();
      const bool carried = std::find(c.carried.begin(), c.carried.end(), name) != c.carried.end();
      EXPECT_EQ(value, (!isLater || carried) ? fullFields.at(name) : defaultFields.at(name)) << name;
    }
  }
}

TEST(InquiryAbstractValueJson, ATextThatIsNoSummarysGivesAnEmptyPointer)
{
  std::string wrongKind = storedAs("1.5", 23);
  // elapsedSeconds as a text.
  wrongKind.replace(wrongKind.find(",754,"), 5, ",\"754\",");
  std::string flagAsNumber = storedAs("1.5", 23);
  flagAsNumber.replace(flagAsNumber.find(",754,true,"), 10, ",754,1,");
  const std::vector<std::string> texts = {
      "",
      "no json at all",
      "null",
      "{\"InquiryAbstractValue\":1}",
      "[]",
      "[[]]",
      "[\"1.5\"]",
      "[[\"1.5\",\"Jürgen\"]]",
      storedAs("1.5", 17),
      storedAs("1.5", 21),
      wrongKind,
      flagAsNumber,
      // Versions that read as "any" ask for every later field.
      storedAs("0", 18),
      storedAs("0.0.0.0", 20),
      storedAs("1.5", 23).substr(0, 200),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(InquiryAbstractValue::createFromJson(text));
  }
}

TEST(InquiryAbstractValueJson, AnUnknownReasonNameReadsAsTheUnknownReason)
{
  std::string text = storedAs("1.5", 23);
  text.replace(text.find("\"SupporterCreatedSupportCase\""), 29, "\"NoSuchReason\"");
  const SmartPtr<InquiryAbstractValue> read = InquiryAbstractValue::createFromJson(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->reasonOfCreation, Unknown_Reason);
  EXPECT_EQ(read->companyAccountName, "0123456789");
}

}  // namespace
