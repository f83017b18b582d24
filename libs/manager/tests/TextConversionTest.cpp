#include "TextConversion.h"

#include <gtest/gtest.h>

#include <locale>

namespace {

TEST(TextConversion, ToStringWritesWhatTheStreamOperatorWrites)
{
  EXPECT_EQ(hx::toString(std::string("a b")), "a b");
  EXPECT_EQ(hx::toString(true), "1");
  EXPECT_EQ(hx::toString(-5), "-5");
  EXPECT_EQ(hx::toString(4000000000ul), "4000000000");
  EXPECT_EQ(hx::toString<hx::ErrorID>(hx::hx_UnknownOsNetworkError), "hx_UnknownOsNetworkError");
  EXPECT_EQ(hx::toString(static_cast<hx::ErrorID>(-2)), "unknown ErrorID id (-2)");
}

TEST(TextConversion, FromStringWithDefaults)
{
  const struct {
    const char* text;
    unsigned int expected;
  } cases[] = {
      {"", 7},     // empty-text default
      {"abc", 3},  // failure default
      {"42", 42},
      {" 17", 17},
      {"0x10", 0},  // decimal only: reads the 0
  };
  for (const auto& c : cases) EXPECT_EQ(hx::fromString<unsigned int>(c.text, 3u, 7u), c.expected) << c.text;
}

TEST(TextConversion, FromStringReadsOneValue)
{
  EXPECT_EQ(hx::fromString<int>("-12 34"), -12);
  EXPECT_EQ(hx::fromString<int>("abc"), 0);
  EXPECT_EQ(hx::fromString<std::string>("  word rest"), "word");
  EXPECT_EQ(hx::fromString<hx::ErrorID>("sl_TimeOut"), hx::sl_TimeOut);
  EXPECT_EQ(hx::fromString<hx::ErrorID>("NoError"), hx::NoError);
}

TEST(TextConversion, UnreadableResultNameIsNeverSuccess)
{
  for (const char* text : {"", "bogus", "tirem_Success", "0"})
    EXPECT_EQ(hx::fromString<hx::ErrorID>(text), hx::sl_DataContentError) << text;
  EXPECT_EQ(hx::fromString<hx::ErrorID>("bogus", hx::sl_TimeOut, hx::NoError), hx::sl_TimeOut);
  EXPECT_EQ(hx::fromString<hx::ErrorID>("", hx::sl_TimeOut, hx::NoError), hx::NoError);
}

// Numbers must not pick up a national format from the global locale.
struct Grouping : std::numpunct<char> {
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(TextConversion, IgnoresTheGlobalLocale)
{
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Grouping));
  const std::string text = hx::toString(1234567);
  const int value = hx::fromString<int>("1234567");
  std::locale::global(previous);
  EXPECT_EQ(text, "1234567");
  EXPECT_EQ(value, 1234567);
}

}  // namespace
