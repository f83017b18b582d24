#pragma once
// Small text services: wildcard matching, the MD5 digest of a normalised text
// and the termination of a fixed character buffer. Pure functions, safe from
// any thread.
#include <set>
#include <string>

namespace hx::basic_service {

// True when the whole text matches the pattern: "*" matches any run of
// characters (the empty run included), "?" exactly one character, any other
// character only itself (case-sensitive). No escapes, no classes. Both are
// read up to their first zero byte.
bool EqualsWildcard(const std::string& text, const std::string& pattern);
// True when the text matches at least one of the patterns (tried in order);
// an empty set matches nothing.
bool EqualsWildcard(const std::string& text, const std::set<std::string>& patterns);

// The MD5 digest of the text trimmed of white space at both ends and in lower
// case (ASCII letters only), as 32 lowercase hexadecimal digits.
std::string getMD5HashAsHex(const std::string& text);

// Writes a zero character at index length - 1 and returns length - 1: the room
// left for a formatted text and its terminator. A length below 1 writes
// nothing and returns 0.
int set_final_char(char* buffer, int length);

}  // namespace hx::basic_service
