#include "TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// The local 8-bit encoding of a Linux process is UTF-8; invalid bytes become
// U+FFFD.
TEST(TextEncoding, ConvertsUpToTheFirstZeroByte)
{
  const std::string replacement = "\xEF\xBF\xBD";
  const struct {
    std::string input;
    std::string output;
  } cases[] = {
      {"", ""},
      {"plain ASCII", "plain ASCII"},
      {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"ab\0cd"s, "ab"},
      {"\0abc"s, ""},
      {"M\xFCller", "M" + replacement + "ller"},
      {"cut \xC3", "cut " + replacement},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hx::AnsiToUtf8(c.input), c.output) << c.input;
    EXPECT_EQ(hx::Utf8ToAnsi(c.input), c.output) << c.input;
  }
}

}  // namespace
