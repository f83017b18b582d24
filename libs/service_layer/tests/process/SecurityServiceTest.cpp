// Password hashes: the salts' alphabet and length, the hash against an
// independent MD5 (Python's hashlib), and what never verifies.
#include "process/SecurityService.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using service::SecurityService;

std::string hexOf(const std::string& bytes)
{
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// hashlib's MD5 of each text, in one run of Python; the texts reach it as
// hexadecimal only, each behind an "x" that keeps an empty one from
// vanishing.
std::vector<std::string> pythonMd5(const std::vector<std::string>& texts)
{
  std::string script =
      "python3 -c 'import hashlib,sys\nfor a in sys.argv[1:]: print(hashlib.md5(bytes.fromhex(a[1:])).hexdigest())'";
  for (const std::string& text : texts) script += " x" + hexOf(text);
  std::vector<std::string> digests;
  FILE* pipe = ::popen(script.c_str(), "r");
  if (!pipe) return digests;
  char line[128] = {};
  while (std::fgets(line, sizeof line, pipe)) {
    std::string digest(line);
    while (!digest.empty() && (digest.back() == '\n' || digest.back() == '\r')) digest.pop_back();
    digests.push_back(digest);
  }
  ::pclose(pipe);
  return digests;
}

TEST(SecurityService, SaltsAreEightCharactersFromBangToBar)
{
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const auto pair = SecurityService::encryptPswd("same");
    ASSERT_EQ(pair.second.size(), 8u);
    for (const char c : pair.second) {
      EXPECT_GE(c, '!');
      EXPECT_LE(c, '|');
    }
    EXPECT_TRUE(SecurityService::verifyPswd(pair, "same"));
    seen.insert(pair.second);
  }
  EXPECT_GT(seen.size(), 190u) << "salts differ from call to call";
}

TEST(SecurityService, TheHashIsTheMd5OfPasswordAndSalt)
{
  const struct {
    std::string password;
    std::string salt;
  } cases[] = {
      {"secret", "ab!|cd#$"}, {"", "Zz9!~~~~"}, {"p\xc3\xa4ss w\xc3\xb6rd", "12345678"}, {"x", ""},
  };
  std::vector<std::string> joined;
  for (const auto& c : cases) joined.push_back(c.password + c.salt);
  joined.push_back("saltonly");
  const std::vector<std::string> expected = pythonMd5(joined);
  ASSERT_EQ(expected.size(), joined.size());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const auto pair = SecurityService::encryptPswd(c.password, c.salt);
    EXPECT_EQ(pair.second, c.salt);
    EXPECT_EQ(pair.first, expected[i]) << c.password;
    EXPECT_EQ(pair.first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(pair.first.size(), 32u);
    EXPECT_EQ(SecurityService::encryptPswd(c.password, c.salt), pair) << "the same input, the same hash";
  }
  EXPECT_EQ(SecurityService::encryptPswd("", "saltonly").first, expected.back()) << "the salt alone";
}

TEST(SecurityService, WrongPasswordsSaltsAndLetterCaseNeverVerify)
{
  const auto stored = SecurityService::encryptPswd("correct horse", "Ab3$Ef6&");
  EXPECT_TRUE(SecurityService::verifyPswd(stored, "correct horse"));
  EXPECT_FALSE(SecurityService::verifyPswd(stored, "correct hors"));
  EXPECT_FALSE(SecurityService::verifyPswd(stored, "correct horse "));
  EXPECT_FALSE(SecurityService::verifyPswd(stored, ""));
  EXPECT_FALSE(SecurityService::verifyPswd({stored.first, "Ab3$Ef6'"}, "correct horse"));
  std::string upper = stored.first;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(upper, stored.first);
  EXPECT_FALSE(SecurityService::verifyPswd({upper, stored.second}, "correct horse"));
  EXPECT_FALSE(SecurityService::verifyPswd({stored.first.substr(0, 31), stored.second}, "correct horse"));
  EXPECT_FALSE(SecurityService::verifyPswd({stored.first + "0", stored.second}, "correct horse"));
}

}  // namespace
