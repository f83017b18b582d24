#pragma once
// Counting UTF-8 characters in byte strings, for the places that lay text
// out in columns or must not split a character. Pure functions; any thread.
#include <cstddef>
#include <string_view>

namespace hx {

// The number of characters: every byte that is not a continuation byte
// (10xxxxxx) starts one. A stray continuation byte counts with the character
// before it, as a reader that shows U+FFFD for the broken sequence would not,
// but the text then is no correct UTF-8 anyway.
std::size_t utf8Length(std::string_view text);

// True when the text ends inside a character: its last lead byte announces
// more continuation bytes than follow it ("\xC3" alone, "\xE2\x80").
bool endsInsideUtf8Character(std::string_view text);

}  // namespace hx
