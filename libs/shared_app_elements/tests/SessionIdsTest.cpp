// Session numbers and company IDs as customers type them.
#include "UiTools/SessionIds.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

struct Recognition {
  const char* typed;
  bool isId;
  const char* left;  // what stays in the caller's text
};

TEST(SessionIds, SessionNumbersAreRecognisedAndCleanedInPlace)
{
  const Recognition cases[] = {
      {" S 1234 ", true, "1234"},      // the letter makes it one, the rest unexamined
      {"s", true, ""},                 // the letter alone
      {"12 34 56 78", true, "12345678"},
      {"1234567", false, "1234567"},   // 7 characters
      {"123456789", false, "123456789"},
      {"A2345678", false, "A2345678"}, // 8 characters, no digit first
      {"1abcdefg", true, "1abcdefg"},  // only the first character is examined
      {"   ", false, ""},
      {"\t12345678", false, "\t12345678"},  // only blanks are removed
  };
  for (const auto& c : cases) {
    std::string text = c.typed;
    EXPECT_EQ(tools::isSessionID(&text), c.isId) << "'" << c.typed << "'";
    EXPECT_EQ(text, c.left) << "'" << c.typed << "'";
  }
  EXPECT_FALSE(tools::isSessionID(nullptr));
}

TEST(SessionIds, CompanyIdsAreRecognisedAndCleanedInPlace)
{
  const Recognition cases[] = {
      {"F", true, ""},
      {"f 12", true, "12"},
      {" 123 456 789", true, "123456789"},
      {"12345678", false, "12345678"},      // 8 characters
      {"1234567890", true, "1234567890"},   // ten digits
      {"12345678901", false, "12345678901"},
      {"S23456789", false, "S23456789"},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    std::string text = c.typed;
    EXPECT_EQ(tools::extractRawCompanyID(&text), c.isId) << "'" << c.typed << "'";
    EXPECT_EQ(text, c.left) << "'" << c.typed << "'";
  }
}

TEST(SessionIds, FormatsForDisplay)
{
  const struct {
    const char* raw;
    const char* company;
    const char* session;
  } cases[] = {
      {"12345", "", ""},
      {"123456", "F 123 456 ", "12 34 56 "},  // the first blank lands at the end
      {"123456789", "F 123 456 789", "12 34 56 789"},
      {"1234567890", "F 123 456 7890", "12 34 56 7890"},
      {"12345678", "F 123 456 78", "12 34 56 78"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tools::formatCompanyIDforUI(c.raw), QString::fromUtf8(c.company)) << c.raw;
    EXPECT_EQ(tools::formatSessionIDforUI(c.raw), QString::fromUtf8(c.session)) << c.raw;
  }
}

}  // namespace
