#include "Encrypt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace {

using namespace std::string_literals;

const std::string kMarker = hx::cEncryptMarker;

std::string allBytes()
{
  std::string text;
  for (int c = 0; c < 256; ++c)
    text += static_cast<char>(c);
  return text;
}

TEST(Encrypt, RoundTripsAnyTextWithAnySeed)
{
  const std::string texts[] = {"", "a", "secret", "a\0b\0"s, "\0"s, allBytes(), std::string(1000, 'x'), "Grüße"};
  const std::uint32_t seeds[] = {0, 1, 0x800000, 123456, 0xFFFFFFFF};
  for (const std::string& text : texts)
    for (const std::uint32_t seed : seeds) {
      const std::string scrambled = hx::encrypt(text, seed);
      EXPECT_TRUE(hx::isDecrypted(scrambled));
      EXPECT_EQ(hx::decrypt(scrambled), text) << "seed " << seed << " size " << text.size();
    }
}

TEST(Encrypt, ScrambledFormIsFixedForTextAndSeed)
{
  const struct {
    std::string text;
    std::uint32_t seed;
    std::string payload;
  } cases[] = {
      // Only the seed's four bytes, least significant first.
      {"", 0x04030201, "AQIDBA==\n"},
      {"abc", 1, "BTAzAQAAAA==\n"},
      {"pass\0word"s, 123456, "hRClVoYLwX5cQOIBAA==\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hx::encrypt(c.text, c.seed), kMarker + c.payload);
    EXPECT_EQ(hx::encrypt(c.text, c.seed), hx::encrypt(c.text, c.seed));
  }
  EXPECT_NE(hx::encrypt("abc", std::uint32_t{1}), hx::encrypt("abc", std::uint32_t{2}));
}

TEST(Encrypt, HourFormMixesTheHourIntoTheSeed)
{
  const int base = 4711;
  std::string scrambled;
  std::uint32_t hours = 0;
  // Repeat when the hour turned during the call.
  for (;;) {
    hours = static_cast<std::uint32_t>(std::time(nullptr) / 3600);
    scrambled = hx::encrypt("login", base);
    if (hours == static_cast<std::uint32_t>(std::time(nullptr) / 3600))
      break;
  }
  EXPECT_EQ(scrambled, hx::encrypt("login", static_cast<std::uint32_t>(base) + hours));
  EXPECT_NE(scrambled, hx::encrypt("login", static_cast<std::uint32_t>(base) + hours + 1));
  EXPECT_EQ(hx::decrypt(scrambled), "login");
}

TEST(Encrypt, DecryptPassesPlainTextAndToleratesDamage)
{
  const struct {
    std::string input;
    std::string plain;
    bool scrambled;
  } cases[] = {
      {"", "", false},
      {"plain", "plain", false},
      {kMarker.substr(0, kMarker.size() - 1), kMarker.substr(0, kMarker.size() - 1), false},
      {" " + kMarker + "AQIDBA==\n", " " + kMarker + "AQIDBA==\n", false},
      {kMarker, "", true},
      {kMarker + "AQID", "", true},  // three bytes: no room for the seed
      {kMarker + "!!!\n", "", true},
      // Characters outside the alphabet are passed over.
      {kMarker + "BTA\nzA Q*AAAA==", "abc", true},
      {kMarker + "BTAzAQAAAA", "abc", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hx::decrypt(c.input), c.plain) << c.input;
    EXPECT_EQ(hx::isDecrypted(c.input), c.scrambled) << c.input;
  }
}

}  // namespace
