#pragma once
// application::dm::PostType: the kind of a chat posting. Postings carry it by
// name ("CHAT") in their stored form, so the names must stay as they are.
//
// Printing writes the name, or "unknown PostType id (<number>)". Parsing
// reads one whitespace-delimited word, compared case-sensitively with the
// names; any other word (or none) sets failbit and leaves the variable
// unchanged, so hx::fromString<PostType> gives UNKNOWN for it. The table is
// filled before main runs; any thread.
#include "EnumNameTable.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace application::dm {

enum PostType : std::int32_t {
  UNKNOWN = 0,  // no kind; shows no text
  CHAT = 1,     // a line a participant wrote
  LOG = 2,      // a session log event; its text comes from the event's number
  COMMENT = 3,  // a comment the session collected
};

extern const hx::EnumNameTable PostType2String;

std::ostream& operator<<(std::ostream& os, PostType value);
std::istream& operator>>(std::istream& is, PostType& value);

// The two conversions without a stream, for the stored postings, which
// convert one type per posting: the name of a value of the table (null for
// any other number), and the value of a text that is exactly one of the
// names (false for any other text, which `>>` may still read).
const std::string* postTypeName(PostType value);
bool postTypeOfName(std::string_view name, PostType& value);

}  // namespace application::dm
