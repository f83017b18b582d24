#include "RandomPattern.h"

#include "razad_rand.h"
#include "unix/SystemRandom.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace {

constexpr char kPlaceholder = '~';

constexpr std::string_view kUidAlphabet = "012345678abcdefghijklmnopqrstuvwxy";
constexpr std::string_view kNumberAlphabet = "012345678";

constexpr std::array<char, 92> specialAlphabet()
{
  std::array<char, 92> alphabet{};
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    alphabet[i] = static_cast<char>(33 + i);
  return alphabet;
}
constexpr std::array<char, 92> kSpecialAlphabet = specialAlphabet();

// Each "~" becomes a character of the alphabet, every one equally likely:
// random bytes at or above the largest multiple of the alphabet's size are
// passed over, so that the remainder carries no bias.
std::string fillFromSystem(const std::string& pattern, std::string_view alphabet)
{
  std::string result = pattern;
  const unsigned limit = 256 - 256 % alphabet.size();
  std::array<unsigned char, 64> bytes{};
  std::size_t used = bytes.size();
  for (char& c : result) {
    if (c != kPlaceholder)
      continue;
    unsigned value = 0;
    do {
      if (used == bytes.size()) {
        hx::platform::systemRandomBytes(bytes.data(), bytes.size());
        used = 0;
      }
      value = bytes[used++];
    } while (value >= limit);
    c = alphabet[value % alphabet.size()];
  }
  return result;
}

}  // namespace

namespace std {

std::string createUID(const std::string& pattern) { return fillFromSystem(pattern, kUidAlphabet); }

std::string createUID(const std::string& pattern, hx::razad_rand& generator)
{
  std::string result = pattern;
  for (char& c : result) {
    if (c != kPlaceholder)
      continue;
    const bool digit = generator.getRand() % 2 == 0;
    const unsigned long r = generator.getRand();
    c = digit ? static_cast<char>('0' + r % 9) : static_cast<char>('a' + r % 25);
  }
  return result;
}

std::string createUniqueNumber(const std::string& pattern) { return fillFromSystem(pattern, kNumberAlphabet); }

std::string createUniqueNumber(const std::string& pattern, hx::razad_rand& generator)
{
  std::string result = pattern;
  for (char& c : result)
    if (c == kPlaceholder)
      c = static_cast<char>('0' + generator.getRand() % 9);
  return result;
}

std::string createUniqueWithSpecialChars(const std::string& pattern)
{
  return fillFromSystem(pattern, std::string_view(kSpecialAlphabet.data(), kSpecialAlphabet.size()));
}

}  // namespace std
