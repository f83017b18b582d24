#pragma once
// The timing log: named points in time, grouped by (category, sub-key), kept
// for the life of the process and dumped as a table of delta and absolute
// times in microseconds ("qs"). Any thread; one lock serialises recording,
// dumping and removal.
#include <iosfwd>
#include <list>
#include <string>
#include <utility>

namespace hx {

// Categories of the start, updates and shut-down, used with an empty sub-key.
extern const char* const START_UP;
extern const char* const START_UP_FLASH;
extern const char* const FINISH_START_UP_FLASH;
extern const char* const SHUT_DOWN;
extern const char* const UPDATE_COMPONENTS;
extern const char* const START_UP_REPORT;

// Records a point now: `text` indented by `indentation` blanks (at most 49)
// and followed by " (tid: $<thread id>)", cut to 254 characters in all.
void addLogTiming(const char* category, const char* subKey, int indentation, const char* text);
void addLogTiming(const char* category, const char* subKey, int indentation, const std::string& text);
// Writes the points of (category, sub-key), or a "no timing dump" line when
// there are none.
std::ostream& DumpTiming(std::ostream& os, const std::string& category, const std::string& subKey);
// One (text, time since the first point) per point.
std::list<std::pair<std::string, unsigned long>> DumpTimingAsKeyValue(const std::string& category,
                                                                      const std::string& subKey);
// Forgets the points of (category, sub-key).
void ResetTiming(const std::string& category, const std::string& subKey);
// `n` right-aligned in 12 characters with "." between groups of three digits.
std::ostream& dumpFormatedInt(std::ostream& os, unsigned int n);

}  // namespace hx
