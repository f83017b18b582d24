#pragma once
// What a customer types as a session number or a company ID: recognising and
// normalising it, and formatting both for display. Plain functions without
// state; safe from any thread.
#include <string>

class QString;

namespace tools {

// Removes every blank (0x20, other white space stays) from `text`, then
// tells whether it is a session number: empty is none; a leading "S" or "s"
// is removed and makes it one whatever follows; otherwise it is one when it
// is 8 characters long and begins with a digit. The removals stay in the
// caller's text whatever the result. A null pointer is no session number.
bool isSessionID(std::string* text);

// The same for company IDs, with the letter "F"/"f" and a length of 9 or 10.
bool extractRawCompanyID(std::string* text);

// "F " and the ID with blanks inserted at positions 6 and then 3
// ('123456789' gives 'F 123 456 789'); an ID of at most 5 characters gives
// the empty text.
QString formatCompanyIDforUI(const std::string& rawId);

// The number with blanks inserted at positions 6, 4 and 2 ('12345678' gives
// '12 34 56 78'); at most 5 characters give the empty text.
QString formatSessionIDforUI(const std::string& sessionId);

}  // namespace tools
