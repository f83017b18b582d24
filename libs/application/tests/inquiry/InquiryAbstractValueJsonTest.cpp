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
