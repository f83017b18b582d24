#include "StringTokenizer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Tokens = std::vector<std::string>;

Tokens all(hx::StringTokenizer& tokenizer)
{
  Tokens tokens;
  while (tokenizer.hasTokensLeft()) tokens.push_back(tokenizer.next());
  return tokens;
}

TEST(StringTokenizer, HandsOutTheFields)
{
  const struct {
    const char* text;
    const char* delimiter;
    Tokens expected;
  } cases[] = {
      {"a//b/", "/", {"a", "b"}},
      {"/x/y", "/", {"x", "y"}},
      {"///", "/", {}},
      {"a b", "", {}},
      {"", "/", {}},
      {"a;b;c", ";", {"a", "b", "c"}},
      {"a, b, c", ", ", {"a", "b", "c"}},
      {", a, , b, ", ", ", {"a", "b"}},
      {"ab--cd----ef--", "--", {"ab", "cd", "ef"}},
      {"a, b,", ", ", {"a", "b,"}},  // only a whole delimiter is dropped at the end
      {"word", " ", {"word"}},
  };
  for (const auto& c : cases) {
    hx::StringTokenizer tokenizer(c.text, c.delimiter);
    EXPECT_EQ(all(tokenizer), c.expected) << c.text << " | " << c.delimiter;
    EXPECT_FALSE(tokenizer.hasTokensLeft());
    EXPECT_EQ(tokenizer.next(), "");
  }
}

TEST(StringTokenizer, TailIsTheUnreadRest)
{
  hx::StringTokenizer tokenizer("a/b/c", "/");
  EXPECT_EQ(tokenizer.GetTail(), "a/b/c");
  EXPECT_EQ(tokenizer.next(), "a");
  EXPECT_EQ(tokenizer.GetTail(), "b/c");

  hx::StringTokenizer cleaned("//a//b//", "/");
  EXPECT_EQ(cleaned.GetTail(), "a/b");
}

TEST(StringTokenizer, AtTakesSeveralTokens)
{
  const struct {
    const char* text;
    unsigned long count;
    const char* token;
    const char* tail;
  } cases[] = {
      {"a;b;c", 2, "b", "c"},
      {"a;b;c", 0, "", "a;b;c"},
      {"a;b;c", 3, "c", ""},
      {"a;b", 5, "", ""},
  };
  for (const auto& c : cases) {
    hx::StringTokenizer tokenizer(c.text, ";");
    EXPECT_EQ(tokenizer.at(c.count), c.token) << c.count;
    EXPECT_EQ(tokenizer.GetTail(), c.tail) << c.count;
  }
}

TEST(StringTokenizer, GetPosFindsTheNextDelimiter)
{
  EXPECT_EQ(hx::StringTokenizer("ab;c", ";").GetPos(0), 2u);
  EXPECT_EQ(hx::StringTokenizer("abc", ";").GetPos(0), 3u);
  EXPECT_EQ(hx::StringTokenizer("ab;c;d", ";").GetPos(3), 4u);
  EXPECT_EQ(hx::StringTokenizer("ab;c", ";").GetPos(99), 4u);
}

}  // namespace
