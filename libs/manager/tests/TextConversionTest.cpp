#include "TextConversion.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <locale>
#include <string>
#include <thread>
#include <vector>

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

// A value whose stream operators leave the stream changed and convert
// another value inside, as some of the program's operators do.
struct Meddling {
  int value = 0;
};
std::ostream& operator<<(std::ostream& os, const Meddling& m)
{
  os << std::hex << std::setfill('*') << std::setw(6) << m.value << '/' << hx::toString(m.value);
  os.setstate(std::ios::failbit);
  return os;
}
std::istream& operator>>(std::istream& is, Meddling& m)
{
  std::string word;
  is >> std::hex >> m.value >> std::noskipws >> word;
  m.value += hx::fromString<int>(" 100");
  return is;
}

TEST(TextConversion, EachConversionStartsFromAFreshStreamState)
{
  EXPECT_EQ(hx::toString(Meddling{255}), "****ff/255");
  // What the operator left on the stream reaches neither the next number
  // nor the next text.
  EXPECT_EQ(hx::toString(255), "255");
  EXPECT_EQ(hx::toString(3.14159265), "3.14159");
  EXPECT_EQ(hx::fromString<Meddling>("10 x").value, 16 + 100);
  EXPECT_EQ(hx::fromString<int>(" 10"), 10);
  EXPECT_EQ(hx::fromString<std::string>("  word rest"), "word");
  EXPECT_EQ(hx::fromString<unsigned int>("12", 3u, 7u), 12u);
}

TEST(TextConversion, ConversionsOfOtherThreadsKeepTheirOwnStreams)
{
  std::vector<std::string> texts(4);
  std::vector<int> numbers(4);
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([t, &texts, &numbers] {
        for (int i = 0; i < 2000; ++i) {
          texts[t] = hx::toString(t * 100000 + i);
          numbers[t] = hx::fromString<int>(texts[t]);
        }
      });
    for (std::thread& thread : threads) thread.join();
  }
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(texts[t], std::to_string(t * 100000 + 1999));
    EXPECT_EQ(numbers[t], t * 100000 + 1999);
  }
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
