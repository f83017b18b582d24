#include "presentation/JsonDateTime.h"

#include "TimeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace {

using sl::JsonDateTime;

// 2014-03-05T06:08:09Z
constexpr std::time_t kMoment = 1'393'999'689;

std::tm fields(int year, int month, int day, int hour, int minute, int second)
{
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

std::time_t momentOf(std::tm t) { return std::mktime(&t); }

// The zone offset is taken once per process, so every zone gets a fresh
// process of its own: the body runs in a child with TZ set, reports each
// mismatch on standard error and ends with the number of them.
void checkInZone(const char* tz, const char* localExample, std::tm localFields)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        hx::time::testing::ScopedTimeZone zone(tz);
        int failures = 0;
        auto expect = [&](bool ok, const std::string& what) {
          if (!ok) {
            std::cerr << tz << ": " << what << "\n";
            ++failures;
          }
        };
        const std::string written = JsonDateTime::format(localFields);
        expect(written == localExample, "wrote " + written);
        expect(momentOf(JsonDateTime::parse(written)) == kMoment, "own text read back to another moment");
        for (const char* text : {"2014-03-05T07:08:09+01:00", "2014-03-05T06:08:09Z", "2014-03-05T03:38:09-02:30",
                                 "2014-03-05T11:53:09+05:45", " 2014-03-05T06:08:09", "2014-3-5T6:8:9Z"})
          expect(momentOf(JsonDateTime::parse(text)) == kMoment, std::string("read ") + text);
        // Moments before 1970 and unreadable texts end at the epoch.
        expect(momentOf(JsonDateTime::parse("1969-12-31T23:59:59Z")) == 0, "read a moment before 1970");
        expect(momentOf(JsonDateTime::parse("not a date")) == 0, "read a text without numbers");
        expect(JsonDateTime::parse("2014-03-05T06:08:09Z").tm_isdst >= 0, "no daylight flag");
        std::_Exit(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(JsonDateTimeDeathTest, WritesAndReadsInZonesEastAndWest)
{
  checkInZone("CET-1", "2014-03-05T07:08:09+01:00", fields(2014, 3, 5, 7, 8, 9));
  checkInZone("UTC0", "2014-03-05T06:08:09Z", fields(2014, 3, 5, 6, 8, 9));
  checkInZone("<-0230>+2:30", "2014-03-05T03:38:09-02:30", fields(2014, 3, 5, 3, 38, 9));
  checkInZone("<+0545>-5:45", "2014-03-05T11:53:09+05:45", fields(2014, 3, 5, 11, 53, 9));
}

TEST(JsonDateTimeDeathTest, NormalisesFieldsAndHoldsEarlyMomentsAtTheEpoch)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        hx::time::testing::ScopedTimeZone zone("UTC0");
        int failures = 0;
        auto expect = [&](const std::string& got, const char* wanted) {
          if (got != wanted) {
            std::cerr << "wrote " << got << ", not " << wanted << "\n";
            ++failures;
          }
        };
        expect(JsonDateTime::format(fields(2014, 2, 29, 24, 0, 0)), "2014-03-02T00:00:00Z");
        expect(JsonDateTime::format(fields(1969, 12, 31, 23, 59, 59)), "1970-01-01T00:00:00Z");
        expect(JsonDateTime::format(JsonDateTime::parse("2014-13-01T00:00:00Z")), "2015-01-01T00:00:00Z");
        std::_Exit(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
