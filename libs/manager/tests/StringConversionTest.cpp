#include "unix/StringConversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace std::string_literals;

TEST(StringConversion, WellFormedUtf8PassesAndAnythingElseIsRefused)
{
  const struct {
    std::string bytes;
    bool wellFormed;
  } cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"\xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80", true},  // äöü € and an emoji
      {"\xEF\xBF\xBF", true},                                         // U+FFFF
      {"\xF4\x8F\xBF\xBF", true},                                     // U+10FFFF
      {"\xE4", false},                                                // Latin-1 ä
      {"\xC3", false},                                                // cut short
      {"\xE2\x82", false},                                            // cut short
      {"\xC0\xAF", false},                                            // overlong "/"
      {"\xE0\x80\xAF", false},                                        // overlong "/"
      {"\xF0\x80\x80\xAF", false},                                    // overlong "/"
      {"\xED\xA0\x80", false},                                        // surrogate
      {"\xF4\x90\x80\x80", false},                                    // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\x80", false},                                                // lone continuation byte
      {"a\xC3\x28", false},                                           // bad continuation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hx::CFStringToCPPString(c.bytes.c_str()), c.wellFormed ? c.bytes : "") << c.bytes;
    char* copy = hx::CPPStringToCFString(c.bytes);
    if (c.wellFormed) {
      ASSERT_NE(copy, nullptr) << c.bytes;
      EXPECT_EQ(std::string(copy), c.bytes);
    } else {
      EXPECT_EQ(copy, nullptr) << c.bytes;
    }
    std::free(copy);
  }
}

TEST(StringConversion, NullAndZeroBytes)
{
  EXPECT_EQ(hx::CFStringToCPPString(nullptr), "");
  // Texts end at their first zero byte; what follows is not looked at.
  char* copy = hx::CPPStringToCFString("ab\0\xFF"s);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "ab");
  std::free(copy);
}

}  // namespace
