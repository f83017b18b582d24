#pragma once
// sl::JsonDateTime: the text form of calendar times in JSON,
// "2014-03-05T07:08:09+01:00": local time with the process's offset from
// UTC ("Z" for 0), the offset being hx::time::gettimezoneoffset(), the one
// of the moment it was first asked for. A text written in a process reads
// back to the same moment there. Any thread (the time functions used are the
// reentrant ones).
#include <ctime>
#include <string>

namespace sl {

class JsonDateTime {
public:
  // The fields are taken as local time (daylight saving looked up);
  // moments before 1970 and fields the calendar cannot place give
  // 1970-01-01T00:00:00 UTC.
  static std::string format(const std::tm& value);
  // Reads year-month-dayThh:mm:ss and an optional zone: "Z", "+hh:mm" or
  // "-hh:mm". A number that cannot be read counts as 0, fields out of
  // range are normalised, and a moment before 1970 becomes 1970-01-01 UTC;
  // it never fails. The result is the moment as local broken-down time.
  static std::tm parse(const std::string& text);
};

}  // namespace sl
