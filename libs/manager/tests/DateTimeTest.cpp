#include "time/DateTime.h"

#include "TimeTestSupport.h"
#include "log/FullLog.h"
#include "support/LogCapture.h"
#include "time/ISO8601Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>
#include <sstream>

namespace {

using hx::time::DateTime;
using hx::time::testing::FakeWallClock;
using norvale::testing::LogCapture;
using hx::time::testing::ScopedTimeZone;

namespace iso8601 = hx::time::iso8601;

constexpr std::int64_t kExample = 1'394'003'049;  // 2014-03-05T07:04:09Z

TEST(DateTime, WritesUtcForms)
{
  ScopedTimeZone zone("CET-1");  // must not matter
  struct Case {
    std::int64_t seconds;
    std::uint32_t ms;
    const char* iso;
    const char* isoMs;
    const char* date;
  } cases[] = {
      {kExample, 123, "2014-03-05T07:04:09Z", "2014-03-05T07:04:09:123Z", "2014-03-05"},
      {kExample, 7, "2014-03-05T07:04:09Z", "2014-03-05T07:04:09:007Z", "2014-03-05"},
      {0, 0, "1970-01-01T00:00:00Z", "1970-01-01T00:00:00:000Z", "1970-01-01"},
      {-1, 999, "1969-12-31T23:59:59Z", "1969-12-31T23:59:59:999Z", "1969-12-31"},
      {253'402'300'800, 0, "10000-01-01T00:00:00Z", "10000-01-01T00:00:00:000Z", "10000-01-01"},
      {-59'011'459'200, 0, "100-01-01T00:00:00Z", "100-01-01T00:00:00:000Z", "100-01-01"},
      {-62'198'755'200, 1234, "-1-01-01T00:00:00Z", "-1-01-01T00:00:00:1234Z", "-1-01-01"},
      // Beyond what the calendar functions convert: the fields stay zero.
      {LLONG_MAX, 40, "1900-01-00T00:00:00Z", "1900-01-00T00:00:00:040Z", "1900-01-00"},
  };
  for (const Case& c : cases) {
    const DateTime t(c.seconds, c.ms);
    EXPECT_EQ(t.ToISO8601(true), c.iso) << c.seconds;
    EXPECT_EQ(t.ToISO8601_w_MS(true), c.isoMs) << c.seconds;
    EXPECT_EQ(t.ToSimpleDateString(true), c.date) << c.seconds;
    std::ostringstream os;
    os << t;
    EXPECT_EQ(os.str(), c.iso);
  }
}

TEST(DateTime, WritesLocalFormsWithTheOffsetOfTheRun)
{
  struct Case {
    const char* tz;
    std::int64_t seconds;
    const char* iso;
    const char* isoMs;
    const char* date;
  } cases[] = {
      {"CET-1", kExample, "2014-03-05T08:04:09+01:00", "2014-03-05T08:04:09:123+01:00", "2014-03-05"},
      {"CET-1", 1'394'062'200, "2014-03-06T00:30:00+01:00", "2014-03-06T00:30:00:123+01:00", "2014-03-06"},
      {"NST+3:30", kExample, "2014-03-05T03:34:09-03:30", "2014-03-05T03:34:09:123-03:30", "2014-03-05"},
      {"HST+10", kExample, "2014-03-04T21:04:09-10:00", "2014-03-04T21:04:09:123-10:00", "2014-03-04"},
      {"<+0545>-5:45", kExample, "2014-03-05T12:49:09+05:45", "2014-03-05T12:49:09:123+05:45", "2014-03-05"},
      {"UTC0", kExample, "2014-03-05T07:04:09Z", "2014-03-05T07:04:09:123Z", "2014-03-05"},
  };
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.tz);
    const DateTime t(c.seconds, 123);
    EXPECT_EQ(t.ToISO8601(false), c.iso) << c.tz;
    EXPECT_EQ(t.ToISO8601_w_MS(false), c.isoMs) << c.tz;
    EXPECT_EQ(t.ToSimpleDateString(false), c.date) << c.tz;
  }
}

TEST(DateTime, ReadsISO8601)
{
  ScopedTimeZone zone("CET-1");  // the text's own zone counts, not the local one
  const std::string longTime = "2014-03-05T07:04:09:123" + std::string(18, ' ') + "Z";  // time part of 31
  struct Case {
    std::string text;
    bool ok;
    std::int64_t seconds;
    std::uint32_t ms;
  } cases[] = {
      {"2014-03-05T07:04:09Z", true, kExample, 0},
      {"2014-03-05T08:04:09+01:00", true, kExample, 0},
      {"2014-03-05T07:04:09:123Z", true, kExample, 123},
      {"2014-03-05T07:04:09-02:30", true, kExample + 9000, 0},
      {"2014-03-05T07:04", true, kExample - 9, 0},
      {"2014-03-05T07:04:09", true, kExample, 0},
      {"2014-03-05T07:04:09.5Z", true, kExample, 0},
      {"2014-03-05T07:04:09.5:250Z", true, kExample, 250},
      {"2014-03-05T07:04:09Z\nnext line", true, kExample, 0},
      {"1969-12-31T23:59:59Z", true, -1, 0},
      {"2014-02-30T00:00:00Z", true, 1'393'718'400, 0},  // normalised to March 2
      {longTime, true, kExample, 123},
      {longTime + " ", false, 0, 0},
      {"000000000000000000000002014-03-05T07:04Z", false, 0, 0},  // date part of 33
      {"2014-03-05T07:04:09+0100", false, 0, 0},
      {"2014-03-05T07:04:09+01", false, 0, 0},
      {"2014-03-05", false, 0, 0},
      {"2014-03T07:04:09Z", false, 0, 0},
      {"2014-03-05T07Z", false, 0, 0},
      {"2014-03-05T07:04:09:99999999999Z", false, 0, 0},
      {"2014-03-05T07:04:1e50Z", false, 0, 0},
      {"2014-03-05T07:04:09:-5+01:00", false, 0, 0},
      {"99999999999-03-05T07:04:09Z", false, 0, 0},
      {"", false, 0, 0},
      {"T", false, 0, 0},
      {"yesterday", false, 0, 0},
  };
  for (const Case& c : cases) {
    bool ok = !c.ok;
    const DateTime t = DateTime::FromISO8601(c.text, ok, false);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(t.seconds(), c.seconds) << c.text;
    EXPECT_EQ(t.milliseconds(), c.ms) << c.text;
  }
}

// The instants and texts of the years 1 to 9999 agree with gmtime_r and
// timegm: calendar edges (leap days of 2000, 1900, 2100, year ends, before
// 1970) and a spread of instants in between.
TEST(DateTime, AgreesWithTheCLibraryCalendar)
{
  std::vector<std::int64_t> instants = {-62'135'596'800, -62'135'510'401, 253'402'300'799, -1, 0, 86'399,
                                        951'782'400,     951'868'799,         951'868'800,     -2'203'977'600,
                                        -2'203'891'201,  4'107'542'400,       4'107'542'399,   kExample};
  std::uint64_t seed = 88172645463325252ull;
  for (int i = 0; i < 4000; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    instants.push_back(-62'135'596'800 + static_cast<std::int64_t>(seed % 315'537'897'600ull));
  }
  for (const std::int64_t seconds : instants) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm f{};
    ASSERT_NE(gmtime_r(&t, &f), nullptr) << seconds;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%d-%02d-%02dT%02d:%02d:%02d:042Z", f.tm_year + 1900, f.tm_mon + 1,
                  f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
    const std::string written = DateTime(seconds, 42).ToISO8601_w_MS(true);
    ASSERT_EQ(written, expected) << seconds;
    bool ok = false;
    const DateTime read = DateTime::FromISO8601(written, ok, false);
    ASSERT_TRUE(ok) << written;
    ASSERT_EQ(read.seconds(), static_cast<std::int64_t>(timegm(&f))) << written;
    ASSERT_EQ(read.milliseconds(), 42u) << written;
  }
  // Day counts past a month's end move on as timegm moves them.
  for (const char* text : {"2001-02-31T00:00:00Z", "2000-02-30T12:00:00Z", "1900-02-29T00:00:00Z",
                           "2023-04-31T23:59:59Z", "0001-01-01T00:00:00Z", "9999-12-31T23:59:59Z"}) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    ASSERT_EQ(std::sscanf(text, "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute, &second), 6);
    std::tm f{};
    f.tm_year = year - 1900;
    f.tm_mon = month - 1;
    f.tm_mday = day;
    f.tm_hour = hour;
    f.tm_min = minute;
    f.tm_sec = second;
    bool ok = false;
    EXPECT_EQ(DateTime::FromISO8601(text, ok, false).seconds(), static_cast<std::int64_t>(timegm(&f))) << text;
    EXPECT_TRUE(ok) << text;
  }
}

TEST(DateTime, WrittenFormsReadBack)
{
  const char* zones[] = {"UTC0", "CET-1", "NST+3:30", "<+0545>-5:45"};
  const DateTime instants[] = {{kExample, 123}, {0, 0}, {-1, 999}, {1'394'062'200, 5}, {4'102'444'799, 998}};
  for (const char* tz : zones) {
    ScopedTimeZone zone(tz);
    for (const DateTime& t : instants) {
      for (bool utc : {true, false}) {
        bool ok = false;
        const DateTime plain = DateTime::FromISO8601(t.ToISO8601(utc), ok, false);
        EXPECT_TRUE(ok && plain.seconds() == t.seconds() && plain.milliseconds() == 0) << t.ToISO8601(utc) << tz;
        ok = false;
        const DateTime withMs = DateTime::FromISO8601(t.ToISO8601_w_MS(utc), ok, false);
        EXPECT_TRUE(ok && withMs == t) << t.ToISO8601_w_MS(utc) << tz;
      }
    }
  }
}

TEST(DateTime, ReportFlagLogsFailuresAndMissingZones)
{
  LogCapture log;
  struct Case {
    const char* text;
    bool report;
    size_t lines;
  } cases[] = {
      {"not a time", true, 1},
      {"not a time", false, 0},
      {"2014-03-05T07:04:09", true, 1},
      {"2014-03-05T07:04:09Z", true, 0},
  };
  for (const Case& c : cases) {
    bool ok = false;
    DateTime::FromISO8601(c.text, ok, c.report);
    const auto lines = log.take();
    ASSERT_EQ(lines.size(), c.lines) << c.text;
    if (!lines.empty()) {
      EXPECT_EQ(lines[0].level, hx::LogWarning);
    }
  }
  bool ok = true;
  DateTime::FromISO8601("bad\nforged line", ok, true);
  const auto lines = log.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text.find('\n'), lines[0].text.size() - 1) << "outside text must not break the line";
}

TEST(DateTime, CurrentSplitsTheWallClock)
{
  struct Case {
    std::int64_t wallQs;
    std::int64_t seconds;
    std::uint32_t ms;
  } cases[] = {
      {1'394'003'049'123'456, kExample, 123},
      {1'394'003'049'999'999, kExample, 999},
      {1'394'003'049'000'999, kExample, 0},
      {-1'500, -1, 998},
  };
  FakeWallClock wall;
  for (const Case& c : cases) {
    wall.set(c.wallQs);
    const DateTime now = DateTime::Current();
    EXPECT_EQ(now.seconds(), c.seconds) << c.wallQs;
    EXPECT_EQ(now.milliseconds(), c.ms) << c.wallQs;
  }
}

TEST(DateTime, FromPosixValueMs)
{
  struct Case {
    long ms;
    std::int64_t seconds;
    std::uint32_t rest;
  } cases[] = {
      {1'234'567, 1234, 567}, {0, 0, 0}, {999, 0, 999}, {1000, 1, 0}, {-1, -1, 999}, {-1500, -2, 500},
  };
  for (const Case& c : cases) {
    const DateTime t = DateTime::FromPosixValueMs(c.ms);
    EXPECT_EQ(t.seconds(), c.seconds) << c.ms;
    EXPECT_EQ(t.milliseconds(), c.rest) << c.ms;
  }
}

TEST(DateTime, EqualityComparesMillisecondsSince1970)
{
  EXPECT_TRUE(DateTime(1, 1000) == DateTime(2, 0));
  EXPECT_TRUE(DateTime(kExample, 5) == DateTime(kExample, 5));
  EXPECT_FALSE(DateTime(kExample, 5) == DateTime(kExample, 6));
  EXPECT_FALSE(DateTime(INT64_MAX, 0) == DateTime(INT64_MAX, 1));
}

TEST(DateTime, BrokenDownTimeFollowsTheZoneRules)
{
  ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    std::int64_t seconds;
    bool utc;
    int hour;
    int isdst;
  } cases[] = {
      {1'404'216'000, false, 14, 1},  // 2014-07-01T12:00:00Z, summer time
      {1'389'787'200, false, 13, 0},  // 2014-01-15T12:00:00Z, winter time
      {1'404'216'000, true, 12, 0},
  };
  for (const Case& c : cases) {
    std::tm fields{};
    fields.tm_hour = -1;
    DateTime(c.seconds, 0).ToTMStruct(fields, c.utc);
    EXPECT_EQ(fields.tm_hour, c.hour) << c.seconds;
    EXPECT_EQ(fields.tm_isdst, c.isdst) << c.seconds;
    EXPECT_EQ(fields.tm_year, 114) << c.seconds;
  }
}

constexpr std::int64_t kYear1000 = -30'610'224'000;       // 1000-01-01T00:00:00Z
constexpr std::int64_t kLastOfYear9999 = 253'402'300'799;  // 9999-12-31T23:59:59Z

// The quick reader takes the written form and nothing else; what it takes
// reads as the general reader reads it, and FromISO8601 gives the general
// reader's result (ok flag, instant, and a warning under the report flag for
// a failure or a missing zone) for every text, taken or not.
TEST(DateTimeText, QuickReaderReadsAsTheGeneralReader)
{
  struct Case {
    std::string text;
    bool quick;
  };
  const std::vector<Case> cases = {
      {"2014-03-05T07:04:09:123Z", true},
      {"2014-03-05T07:04:09:000Z", true},
      {"2014-03-05T07:04:09:999Z", true},
      // Leap days, and days past a month's end that count on into the next.
      {"2016-02-29T23:59:59:999Z", true},
      {"2000-02-29T12:00:00:000Z", true},
      {"1900-02-29T12:00:00:000Z", true},
      {"2015-02-29T00:00:00:000Z", true},
      {"2014-04-31T00:00:00:001Z", true},
      {"2014-02-31T00:00:00:000Z", true},
      // Ends of the calendar and of the four-digit years; before 1970.
      {"0001-01-01T00:00:00:000Z", true},
      {"0999-12-31T23:59:59:999Z", true},
      {"1000-01-01T00:00:00:000Z", true},
      {"9999-12-31T23:59:59:999Z", true},
      {"1969-12-31T23:59:59:999Z", true},
      {"1970-01-01T00:00:00:000Z", true},
      {"1601-01-01T00:00:00:000Z", true},
      {"999-12-31T23:59:59:999Z", false},
      {"10000-01-01T00:00:00:000Z", false},
      {"0000-01-01T00:00:00:000Z", false},
      // One field out of range: left to the general reader, which counts on
      // or refuses as it does.
      {"2014-13-01T00:00:00:000Z", false},
      {"2014-00-10T00:00:00:000Z", false},
      {"2014-03-00T00:00:00:000Z", false},
      {"2014-03-32T00:00:00:000Z", false},
      {"2014-03-05T24:00:00:000Z", false},
      {"2014-03-05T07:60:00:000Z", false},
      {"2014-03-05T07:04:60:000Z", false},
      // Other characters in the digits' places.
      {"2014-03-05T07:04:09:12aZ", false},
      {"+014-03-05T07:04:09:123Z", false},
      {"-014-03-05T07:04:09:123Z", false},
      {" 014-03-05T07:04:09:123Z", false},
      {"2014-03-05T07:04:0 :123Z", false},
      // A character more or less.
      {"2014-03-05T07:04:09:123Z ", false},
      {"2014-03-05T07:04:09:123Zx", false},
      {"2014-03-05T07:04:09:123Z\n", false},
      {"2014-03-05T07:04:09:123", false},
      {"2014-03-05T07:04:09:12Z", false},
      {"2014-03-05T07:04:09:1234Z", false},
      // Other separators and zones.
      {"2014-03-05T07:04:09.123Z", false},
      {"2014/03/05T07:04:09:123Z", false},
      {"2014-03-05 07:04:09:123Z", false},
      {"2014-03-05t07:04:09:123Z", false},
      {"2014-03-05T07-04:09:123Z", false},
      {"2014-03-05T07:04:09:123z", false},
      {"2014-03-05T07:04:09:123+", false},
      {"2014-03-05T07:04:09+01:00", false},
      {"2014-03-05T07:04:09:1+01:00", false},
      {std::string("2014-03-05T07:04:09:12\0Z", 24), false},
      {"", false},
  };
  LogCapture log;
  for (const Case& c : cases) {
    std::int64_t generalSeconds = 0;
    std::uint32_t generalMs = 0;
    const iso8601::Reading general = iso8601::readGeneral(c.text, generalSeconds, generalMs);
    const bool read = general != iso8601::Reading::Failed;
    if (!read) generalSeconds = 0, generalMs = 0;

    std::int64_t quickSeconds = -7;
    std::uint32_t quickMs = 7;
    ASSERT_EQ(iso8601::readWrittenForm(c.text, quickSeconds, quickMs), c.quick) << c.text;
    if (c.quick) {
      EXPECT_EQ(general, iso8601::Reading::Ok) << c.text;
      EXPECT_EQ(quickSeconds, generalSeconds) << c.text;
      EXPECT_EQ(quickMs, generalMs) << c.text;
    } else {
      EXPECT_TRUE(quickSeconds == -7 && quickMs == 7) << "a declined text leaves the outputs: " << c.text;
    }

    for (const bool report : {false, true}) {
      bool ok = !read;
      const DateTime t = DateTime::FromISO8601(c.text, ok, report);
      EXPECT_EQ(ok, read) << c.text << " report " << report;
      EXPECT_EQ(t.seconds(), generalSeconds) << c.text << " report " << report;
      EXPECT_EQ(t.milliseconds(), generalMs) << c.text << " report " << report;
      const size_t warnings = report && general != iso8601::Reading::Ok ? 1 : 0;
      EXPECT_EQ(log.take().size(), warnings) << c.text << " report " << report;
    }
  }
}

// The quick writer writes what the general writer writes, for the instants
// whose shown year has four digits and whose milliseconds (when written)
// are below 1000, and declines the others (out untouched); ToISO8601 and
// ToISO8601_w_MS give the general writer's text in every case. The instants
// come in an order that has the thread's kept date change day, stay on it,
// return to an earlier day and move by a day at the same clock reading.
TEST(DateTimeText, QuickWriterWritesAsTheGeneralWriter)
{
  struct Case {
    std::int64_t seconds;
    std::uint32_t ms;
    bool fourDigitYear;  // in UTC
  };
  const Case cases[] = {
      {kExample, 123, true},
      {kExample + 3600, 5, true},
      {kExample + 86'400, 123, true},
      {kExample, 7, true},
      {kExample, 999, true},
      {kExample, 0, true},
      {kExample, 1000, true},
      {kExample, 4'000'000'000u, true},
      {0, 0, true},
      {-1, 999, true},
      {-86'400, 0, true},
      {-86'401, 1, true},
      {951'782'400, 1, true},    // 2000-02-29T00:00:00Z
      {951'868'799, 998, true},  // 2000-02-29T23:59:59Z
      {951'868'800, 0, true},    // 2000-03-01T00:00:00Z
      {-2'203'977'600, 7, true},
      {4'107'542'400, 500, true},
      {kYear1000, 0, true},
      {kYear1000 - 1, 999, false},
      {kLastOfYear9999, 999, true},
      {kLastOfYear9999 + 1, 0, false},
      {-62'135'596'800, 0, false},  // 0001-01-01
      {-62'198'755'200, 1234, false},
      {LLONG_MAX, 40, false},
      {LLONG_MIN, 0, false},
  };
  // Written over one string throughout, which holds the text before (longer
  // or shorter) each time.
  std::string reused(40, '#');
  for (const char* tz : {"UTC0", "CET-1", "NST+3:30", "HST+10", "<+0545>-5:45"}) {
    ScopedTimeZone zone(tz);
    for (const Case& c : cases) {
      const DateTime t(c.seconds, c.ms);
      for (const bool utc : {true, false}) {
        for (const std::uint32_t* ms : {&c.ms, static_cast<const std::uint32_t*>(nullptr)}) {
          const std::string general = iso8601::writeGeneral(c.seconds, ms, utc);
          EXPECT_EQ(ms ? t.ToISO8601_w_MS(utc) : t.ToISO8601(utc), general) << c.seconds << " " << tz;
          if (ms) {
            t.writeISO8601_w_MS(utc, reused);
            EXPECT_EQ(reused, general) << c.seconds << " " << tz << " utc " << utc;
          }
          std::string quick = "untouched";
          const bool wrote = iso8601::writeWrittenForm(c.seconds, ms, utc, quick);
          if (utc || std::string(tz) == "UTC0") {
            EXPECT_EQ(wrote, c.fourDigitYear && (!ms || *ms < 1000)) << c.seconds << " " << tz;
          }
          EXPECT_EQ(quick, wrote ? general : "untouched") << c.seconds << " " << tz << " utc " << utc;
        }
      }
    }
  }
}

// The shown year decides, not the UTC one: the local form of an instant
// near the ends of the four-digit years falls on the other side of them.
TEST(DateTimeText, QuickWriterTakesTheShownYear)
{
  struct Case {
    const char* tz;
    std::int64_t seconds;
    bool wrote;
    const char* text;
  } cases[] = {
      {"HST+10", kYear1000, false, "999-12-31T14:00:00:000-10:00"},
      {"CET-1", kYear1000 - 1, true, "1000-01-01T00:59:59:000+01:00"},
      {"CET-1", kLastOfYear9999, false, "10000-01-01T00:59:59:000+01:00"},
      {"HST+10", kLastOfYear9999 + 1, true, "9999-12-31T14:00:00:000-10:00"},
  };
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.tz);
    const std::uint32_t ms = 0;
    std::string quick;
    EXPECT_EQ(iso8601::writeWrittenForm(c.seconds, &ms, false, quick), c.wrote) << c.tz << " " << c.seconds;
    EXPECT_EQ(DateTime(c.seconds, 0).ToISO8601_w_MS(false), c.text) << c.tz << " " << c.seconds;
    EXPECT_EQ(iso8601::writeGeneral(c.seconds, &ms, false), c.text) << c.tz << " " << c.seconds;
  }
}

}  // namespace
