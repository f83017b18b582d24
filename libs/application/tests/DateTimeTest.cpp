#include "domainmodel/values/DateTime.h"
#include "presentation/JsonMessage.h"
#include "support/RecordingMessage.h"
#include "support/TimeZone.h"
#include "support/KnownInstants.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using application::dm::DateTime;
using application::testing::TimeZone;

using application::testing::k20140307T090507;
using application::testing::kCentralEurope;
constexpr std::int64_t kLastSecondOfWinter = 1396141199;

TEST(DateTime, EmptyTimeAndTheIsoText)
{
  EXPECT_TRUE(DateTime().empty());
  EXPECT_TRUE(DateTime(0, 0).empty());
  EXPECT_FALSE(DateTime(0, 1).empty());
  EXPECT_EQ(DateTime().toISO8601_w_MS(), "1970-01-01T00:00:00:000Z");
  EXPECT_EQ(DateTime(k20140307T090507, 42).toISO8601_w_MS(), "2014-03-07T09:05:07:042Z");
}

TEST(DateTime, ReadsTheNonStrictFormsAndGivesTheEmptyTimeForOthers)
{
  struct Case {
    std::string text;
    std::int64_t seconds;
    std::uint32_t ms;
  };
  const std::vector<Case> cases = {
      {"2014-03-07T09:05:07:042Z", k20140307T090507, 42},
      {"2014-03-07T09:05:07Z", k20140307T090507, 0},
      {"2014-03-07T09:05:07.75Z", k20140307T090507, 0},
      {"2014-03-07T10:05:07+01:00", k20140307T090507, 0},
      {"2014-03-07T07:35:07-01:30", k20140307T090507, 0},
      {"2014-03-07T09:05", k20140307T090507 - 7, 0},
      // Milliseconds beyond a second move into the seconds.
      {"2014-03-07T09:05:07:1500Z", k20140307T090507 + 1, 500},
      {"abc", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    const DateTime t = DateTime::fromISO8601(c.text);
    EXPECT_EQ(t.seconds(), c.seconds) << c.text;
    EXPECT_EQ(t.milliseconds(), c.ms) << c.text;
  }
}

// Texts of the written form and near it: both reads give what the general
// reader of the foundation gives, at the edges of the calendar, of months
// and of the clock, and for texts just outside the form.
TEST(DateTime, TheWrittenFormReadsAsTheGeneralReaderReadsIt)
{
  const std::vector<std::string> texts = {
      "2014-03-07T09:05:07:042Z", "1970-01-01T00:00:00:000Z", "1969-12-31T23:59:59:999Z",
      "0001-01-01T00:00:00:000Z", "9999-12-31T23:59:59:999Z", "2016-02-29T12:00:00:500Z",
      "2015-02-29T12:00:00:500Z", "2014-04-31T00:00:00:001Z", "2000-02-29T23:59:59:000Z",
      "1900-03-01T00:00:00:000Z", "0000-01-01T00:00:00:000Z", "2014-13-01T00:00:00:000Z",
      "2014-00-10T00:00:00:000Z", "2014-03-00T00:00:00:000Z", "2014-03-32T00:00:00:000Z",
      "2014-03-07T24:00:00:000Z", "2014-03-07T09:60:00:000Z", "2014-03-07T09:05:60:000Z",
      "2014-03-07T09:05:07.042Z", "2014-03-07T09:05:07:042+", "2014-03-07T09:05:07:04aZ",
      "2014-03-07T09:05:07:042Z ", "+014-03-07T09:05:07:042Z",
  };
  for (const std::string& text : texts) {
    bool ok = false;
    const hx::time::DateTime general = hx::time::DateTime::FromISO8601(text, ok, false);
    DateTime normalised(0, 0);
    normalised.addMs(static_cast<long>(general.seconds() * 1000 + general.milliseconds()));
    const DateTime read = DateTime::fromISO8601(text);
    EXPECT_EQ(read.seconds(), normalised.seconds()) << text;
    EXPECT_EQ(read.milliseconds(), normalised.milliseconds()) << text;

    sl::JsonMessage message;
    message.reset("[\"" + text + "\"]");
    DateTime deserialised(5, 5);
    deserialised.deserialize(message);
    EXPECT_EQ(deserialised.seconds(), general.seconds()) << text;
    EXPECT_EQ(deserialised.milliseconds(), general.milliseconds()) << text;
  }
}

// The written form is the foundation's UTC text with milliseconds, at the
// edges of the calendar and of the clock, before 1970, outside the years
// 1000 to 9999 (which the foundation writes its own way), and for two
// instants of one day after each other.
TEST(DateTime, TheWrittenFormIsTheFoundationsText)
{
  const std::vector<std::pair<std::int64_t, std::uint32_t>> instants = {
      {0, 0},           {k20140307T090507, 42}, {k20140307T090507 + 3661, 5}, {-1, 999},          {-62135596800, 0},  {-62135596801, 999}, {-30610224000, 0}, {-30610224001, 999},
      {253402300799, 999}, {253402300800, 0},   {951782400, 1},     {951868799, 998},   {4107542400, 500},
      {-2208988800, 7}, {k20140307T090507, 1000}, {k20140307T090507, 4000000000u}, {-86400 * 365 * 3000LL, 0},
  };
  for (const auto& [seconds, ms] : instants) {
    const DateTime t(seconds, ms);
    EXPECT_EQ(t.toISO8601_w_MS(), hx::time::DateTime(seconds, ms).ToISO8601_w_MS(true)) << seconds << " " << ms;
  }
}

TEST(DateTime, SerialisedAsOneStringAndReadBack)
{
  const DateTime written(k20140307T090507, 42);
  sl::testing::RecordingMessage recorded;
  written.serialize(recorded);
  EXPECT_EQ(recorded.operations(), std::vector<std::string>{"WriteString(2014-03-07T09:05:07:042Z)"});

  sl::JsonMessage json;
  written.serialize(json);
  sl::JsonMessage reader;
  reader.reset(json.asCompactString());
  DateTime back;
  back.deserialize(reader);
  EXPECT_EQ(back.seconds(), written.seconds());
  EXPECT_EQ(back.milliseconds(), written.milliseconds());

  sl::JsonMessage junk;
  junk.reset("[\"abc\"]");
  DateTime unread(5, 5);
  unread.deserialize(junk);
  EXPECT_TRUE(unread.empty());
}

TEST(DateTime, ComparesTotalMillisecondsAndSubtractsSeconds)
{
  const DateTime late(600, 999), early(600, 1);
  EXPECT_EQ(late.differenceInSeconds(early), 0);
  EXPECT_TRUE(early < late);
  EXPECT_TRUE(late > early);
  EXPECT_TRUE(early <= late);
  EXPECT_TRUE(early != late);
  EXPECT_FALSE(early < early);
  EXPECT_TRUE(early == DateTime(599, 1001));
  EXPECT_EQ(DateTime(700, 0).differenceInSeconds(DateTime(600, 999)), 100);
}

TEST(DateTime, ArithmeticKeepsMillisecondsInRangeAlsoBeforeTheEpoch)
{
  struct Case {
    std::int64_t seconds;
    std::uint32_t ms;
    long add;
    std::int64_t wantSeconds;
    std::uint32_t wantMs;
  };
  const std::vector<Case> cases = {
      {10, 800, 1500, 12, 300},
      {10, 800, -900, 9, 900},
      {0, 200, -500, -1, 700},
      {-1, 700, 300, 0, 0},
      {-2, 500, -1, -2, 499},
      {0, 0, -1000, -1, 0},
      {0, 0, -1001, -2, 999},
  };
  for (const Case& c : cases) {
    DateTime added(c.seconds, c.ms);
    DateTime& same = added.addMs(c.add);
    EXPECT_EQ(&same, &added);
    EXPECT_EQ(added.seconds(), c.wantSeconds) << c.seconds << "." << c.ms << " + " << c.add;
    EXPECT_EQ(added.milliseconds(), c.wantMs) << c.seconds << "." << c.ms << " + " << c.add;
    DateTime subtracted(c.seconds, c.ms);
    subtracted.substractMs(-c.add);
    EXPECT_EQ(subtracted.seconds(), c.wantSeconds) << c.seconds << "." << c.ms << " - " << -c.add;
    EXPECT_EQ(subtracted.milliseconds(), c.wantMs) << c.seconds << "." << c.ms << " - " << -c.add;
  }
}

TEST(DateTime, DisplayTextsInUtcAndAFixedZone)
{
  TimeZone tokyo("JST-9");
  const DateTime utcMorning(k20140307T090507, 999);
  EXPECT_EQ(utcMorning.ToSimpleTimeString_wSec(true), "9:05:07");
  EXPECT_EQ(utcMorning.ToSimpleTimeString(true), "9:05");
  EXPECT_EQ(utcMorning.toSessionLogFormat(true), "2014-03-07T09:05:07");
  EXPECT_EQ(utcMorning.toCompactTimeFormat(true), "090507");

  const DateTime localMorning(k20140307T090507 - 9 * 3600 - 7, 0);
  EXPECT_EQ(localMorning.ToSimpleTimeString(false), "9:05");
  EXPECT_EQ(localMorning.toCompactTimeFormat(false), "090500");
  EXPECT_EQ(localMorning.h(), 9);
  EXPECT_EQ(localMorning.m(), 5);
  const DateTime afternoon(k20140307T090507 - 9 * 3600 - 7 + (5 * 3600 + 25 * 60), 0);
  EXPECT_EQ(afternoon.ToSimpleTimeString(false), "14:30");
  EXPECT_EQ(utcMorning.toSessionLogFormat(false), "2014-03-07T18:05:07");
}

TEST(DateTime, LocalTextsFollowTheOffsetOfTheShownMomentAcrossADaylightSavingChange)
{
  TimeZone europe(kCentralEurope);
  const DateTime winter(kLastSecondOfWinter, 0);
  const DateTime summer(kLastSecondOfWinter + 1, 0);
  EXPECT_EQ(winter.ToSimpleTimeString_wSec(false), "1:59:59");
  EXPECT_EQ(summer.ToSimpleTimeString_wSec(false), "3:00:00");
  EXPECT_EQ(winter.toSessionLogFormat(false), "2014-03-30T01:59:59");
  EXPECT_EQ(summer.toSessionLogFormat(false), "2014-03-30T03:00:00");
  EXPECT_EQ(summer.toCompactTimeFormat(false), "030000");
  EXPECT_EQ(summer.ToSimpleTimeString(false), "3:00");
  EXPECT_EQ(summer.h(), 3);
  // July and January, whatever the zone's offset was when the run began.
  EXPECT_EQ(DateTime(1404216000, 0).ToSimpleTimeString(false), "14:00");
  EXPECT_EQ(DateTime(1404216000 - 182 * 86400, 0).ToSimpleTimeString(false), "13:00");
}

TEST(DateTime, ElapsedSecondsAsHoursMinutesSeconds)
{
  EXPECT_EQ(DateTime::formatElapsedSeconds(0), "00:00:00");
  EXPECT_EQ(DateTime::formatElapsedSeconds(59), "00:00:59");
  EXPECT_EQ(DateTime::formatElapsedSeconds(3725), "01:02:05");
  EXPECT_EQ(DateTime::formatElapsedSeconds(360000), "100:00:00");
}

}  // namespace
