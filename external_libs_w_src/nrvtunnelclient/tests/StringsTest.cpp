#include "Strings.h"

#include <boost/token_functions.hpp>

#include <gtest/gtest.h>

#include <climits>

namespace {

using Words = std::vector<std::string>;

TEST(TunnelStrings, SplitLikeReadingLines)
{
  struct Case {
    const char* text;
    Words pieces;
  } cases[] = {
      {"a,,b,", {"a", "", "b"}},
      {"", {}},
      {",a", {"", "a"}},
      {",", {""}},
      {"abc", {"abc"}},
      {"a,,", {"a", ""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tx::split(c.text, ','), c.pieces) << c.text;

  Words out = {"kept"};
  tx::split("x:y", ':', out);
  EXPECT_EQ(out, (Words{"kept", "x", "y"}));
}

TEST(TunnelStrings, SplitUnixWords)
{
  EXPECT_EQ(tx::splitUnix("  --opt 'a b'  \"c\"d"), (Words{"--opt", "a b", "cd"}));
  EXPECT_EQ(tx::splitUnix("a\\ b c"), (Words{"a b", "c"}));
  EXPECT_EQ(tx::splitUnix("''"), Words{});
  // Either quote character closes a quoted stretch.
  EXPECT_EQ(tx::splitUnix("'mixed\" quote' x"), (Words{"mixed", "quote x"}));
  EXPECT_EQ(tx::splitUnix("a\\nb \"\\\"\""), (Words{"a\nb", "\""}));
  EXPECT_EQ(tx::splitUnix("\t--listen\t127.0.0.1:0 "), (Words{"--listen", "127.0.0.1:0"}));
}

TEST(TunnelStrings, SplitUnixRejectsBadEscapes)
{
  try {
    tx::splitUnix("abc\\");
    FAIL() << "no error";
  } catch (const boost::escaped_list_error& e) {
    EXPECT_STREQ(e.what(), "cannot end with escape");
  }
  try {
    tx::splitUnix("a\\qb");
    FAIL() << "no error";
  } catch (const boost::escaped_list_error& e) {
    EXPECT_STREQ(e.what(), "unknown escape sequence");
  }
}

TEST(TunnelStrings, DecimalInt)
{
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"0", true, 0},           {"+8080", true, 8080},     {"-3", true, -3},
      {"2147483647", true, INT_MAX}, {"-2147483648", true, INT_MIN}, {"2147483648", false, 0},
      {"", false, 0},           {"+", false, 0},           {"12a", false, 0},
      {" 1", false, 0},         {"0x10", false, 0},        {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    int value = 0;
    EXPECT_EQ(tx::parseDecimalInt(c.text, value), c.ok) << c.text;
    if (c.ok)
      EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(TunnelStrings, PercentDecode)
{
  EXPECT_EQ(tx::percentDecode("a%20b%40c%3Ad%3a"), "a b@c:d:");
  EXPECT_EQ(tx::percentDecode("50%off%"), "50%off%");
  EXPECT_EQ(tx::percentDecode("%2"), "%2");
  EXPECT_EQ(tx::percentDecode("%C3%A9"), "\xC3\xA9");
  EXPECT_EQ(tx::percentDecode("%2541"), "%41");
}

}  // namespace
