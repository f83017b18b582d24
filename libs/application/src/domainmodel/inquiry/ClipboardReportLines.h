#pragma once
// The line form both clipboard reports share: a posting's author name
// left-aligned in a field of 40 characters (padded with blanks, never cut;
// a character of several UTF-8 bytes counts once),
// directly followed by the text, and a line feed. Any thread.
#include <ostream>
#include <string>

namespace application::dm {

void writeReportLine(std::ostream& out, const std::string& author, const std::string& text);

}  // namespace application::dm
