#pragma once
// Small text helpers of the process layer: the file-name part of a path,
// quoting and the operating-system error of a failed call. Pure functions,
// safe from any thread.
#include "ErrorID.h"

#include <string>

namespace hx::threading::detail {

// The last component of a path, after one final "/" is dropped: "/a/b" and
// "/a/b/" give "b", "tool" gives "tool", "" gives "".
std::string fileNamePart(const std::string& path);

// The text without double quotes at its ends, then without single quotes at
// its ends: "\"'x'\"" gives "x". Quotes inside the text stay.
std::string removeQuotationMarks(const std::string& text);
// The empty text stays empty; any other text is put in double quotes after
// its enclosing quotes are removed.
std::string addQuotationMarks(const std::string& text);

// Environment placeholders in a path; this platform has none, so the text
// comes back unchanged.
std::string expandEnvironmentStrings(const std::string& text);

// The result code for the calling thread's errno; `fallback` when errno is 0.
ErrorID lastOsError(ErrorID fallback);

// Equal texts, ignoring the case of ASCII letters.
bool equalsIgnoringCase(const std::string& a, const std::string& b);

}  // namespace hx::threading::detail
