#pragma once
// Scrambling of short stored texts (passwords, logins, options handed to a
// child process) so that settings and command lines do not show them in plain
// sight. This hides; it does not protect against anyone who has this code.
//
// Scrambled form: cEncryptMarker, then Base64 (standard alphabet, "="
// padding, no line breaks) of the scrambled bytes followed by the 4-byte seed
// (little-endian, not scrambled), then one line feed. The form carries its
// seed, so decrypt needs nothing but the text. All functions are pure and safe
// from any thread.
#include <cstdint>
#include <string>

namespace hx {

// Begins every scrambled text. A plain text that happens to begin with it is
// taken as scrambled. Fixed: changing it makes stored texts unreadable.
inline constexpr char cEncryptMarker[] = "{nrv~s}";

// Scrambles with the key stream of `seed`; the same text and seed give the
// same result.
std::string encrypt(const std::string& text, std::uint32_t seed);
// Scrambles with the seed base + the current time in whole hours since the
// epoch, so the same text scrambles differently in every hour.
std::string encrypt(const std::string& text, int base);
// The plain text of a scrambled text; a text without the marker comes back
// unchanged. A marker with a payload of fewer than four bytes gives the empty
// text; a damaged payload gives whatever its bytes unscramble to.
std::string decrypt(const std::string& text);
// True when the text begins with the marker.
bool isDecrypted(const std::string& text);

}  // namespace hx
