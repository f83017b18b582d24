#include "BasicServiceText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using namespace std::string_literals;
using hx::basic_service::EqualsWildcard;

TEST(BasicServiceText, WildcardMatchesTheWholeText)
{
  const struct {
    std::string text;
    std::string pattern;
    bool matches;
  } cases[] = {
      {"", "", true},
      {"a", "", false},
      {"", "*", true},
      {"anything", "***", true},
      {"", "?", false},
      {"a", "?", true},
      {"ab", "?", false},
      {"pre", "pre*", true},
      {"prefix.txt", "pre*", true},
      {"xpre", "pre*", false},
      {"log", "*log", true},
      {"my.log", "*log", true},
      {"my.log.1", "*log", false},
      {"abc", "a?c", true},
      {"axc", "a?c", true},
      {"ac", "a?c", false},
      {"ab", "*a*b", true},
      {"xxaxxb", "*a*b", true},
      {"xxbxxa", "*a*b", false},
      {"abab", "*a*b", true},
      {"abba", "*a*b", false},
      {"aa", "A*", false},
      {"Ab", "A*", true},
      {"mississippi", "*sip*", true},
      {"mississippi", "m*iss*ppi", true},
      {"mississippi", "m*iss*ppx", false},
      {"aaa", "a*a*a*a", false},
      {"abc", "a*?", true},
      {"a", "a*?", false},
      {"a*c", "a*c", true},
      // A zero byte ends text and pattern.
      {"ab\0cd"s, "ab", true},
      {"ab", "ab\0zz"s, true},
      {"abcd", "ab\0*"s, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EqualsWildcard(c.text, c.pattern), c.matches) << '"' << c.text << "\" ~ \"" << c.pattern << '"';
}

TEST(BasicServiceText, WildcardSetMatchesAnyPattern)
{
  const std::set<std::string> patterns = {"*.zip", "tool-?.pkg"};
  EXPECT_TRUE(EqualsWildcard("archive.zip", patterns));
  EXPECT_TRUE(EqualsWildcard("tool-7.pkg", patterns));
  EXPECT_FALSE(EqualsWildcard("tool-17.pkg", patterns));
  EXPECT_FALSE(EqualsWildcard("", std::set<std::string>{}));
  EXPECT_FALSE(EqualsWildcard("x", std::set<std::string>{}));
}

TEST(BasicServiceText, Md5OfTheNormalisedText)
{
  const struct {
    std::string text;
    const char* digest;
  } cases[] = {
      // RFC 1321, appendix A.5.
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // Trimmed and in lower case first; inner blanks stay.
      {" \t\r\nABC\n ", "900150983cd24fb0d6963f7d28e17f72"},
      {"  Message Digest  ", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"   ", "d41d8cd98f00b204e9800998ecf8427e"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hx::basic_service::getMD5HashAsHex(c.text), c.digest) << '"' << c.text << '"';
}

TEST(BasicServiceText, SetFinalCharTerminatesTheBuffer)
{
  char buffer[66];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(hx::basic_service::set_final_char(buffer, 64), 63);
  EXPECT_EQ(buffer[63], '\0');
  EXPECT_EQ(buffer[62], 'x');
  EXPECT_EQ(buffer[64], 'x');

  EXPECT_EQ(hx::basic_service::set_final_char(buffer + 65, 1), 0);
  EXPECT_EQ(buffer[65], '\0');
  buffer[64] = 'x';
  EXPECT_EQ(hx::basic_service::set_final_char(buffer + 65, 0), 0);
  EXPECT_EQ(buffer[64], 'x');
}

}  // namespace
