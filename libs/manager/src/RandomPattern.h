#pragma once
// Random texts from a template: every "~" of the pattern becomes one random
// character, every other character stays, so the result has the pattern's
// length. Used for temporary names, identifiers, suggested names, passwords
// and lock codes.
//
// The forms without a generator make secrets and draw from the operating
// system's random source; safe from any thread. The forms with a generator
// draw from it in the order of the positions, so that the same generator
// state gives the same text.
#include <string>

namespace hx {
class razad_rand;
}

namespace std {

// '0' .. '8' and 'a' .. 'y' (34 characters; no '9', no 'z').
std::string createUID(const std::string& pattern);
// Per "~": an even draw picks a digit '0' + draw mod 9, an odd one a letter
// 'a' + draw mod 25.
std::string createUID(const std::string& pattern, hx::razad_rand& generator);

// '0' .. '8' (no '9').
std::string createUniqueNumber(const std::string& pattern);
// Per "~": '0' + draw mod 9.
std::string createUniqueNumber(const std::string& pattern, hx::razad_rand& generator);

// '!' .. '|' (codes 33 to 124), so never '}' and never the placeholder "~".
std::string createUniqueWithSpecialChars(const std::string& pattern);

}  // namespace std
