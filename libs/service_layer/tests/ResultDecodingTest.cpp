// Reading answer texts into typed values, and what a text that does not
// read leaves in the log.
#include "LogCapture.h"
#include "rpc/ResultDecoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An answer may carry a password or lock code as a plain array element; a
// text that does not read is logged by its size only.
TEST(ResultDecodingTest, AnUnreadableResultIsLoggedBySizeWithoutItsText)
{
  const std::string secret = "k3x9q-8fz2m";
  const std::string texts[] = {
      R"([")" + secret + R"("])",                // too few elements
      R"([7,")" + secret + R"("])",              // elements of another kind
      R"({"pswd":")" + secret + R"("})",         // no array
      "[\"" + secret,                            // no JSON
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    norvale::testing::LogCapture log;
    EXPECT_FALSE((service::results::decode<std::string, unsigned>(text)));
    EXPECT_EQ(log.linesWith("could not decode the " + std::to_string(text.size()) + " bytes of a result").size(), 1u);
    EXPECT_TRUE(log.linesWith(secret).empty());
  }
  norvale::testing::LogCapture log;
  const auto read = service::results::decode<std::string, unsigned>(R"([")" + secret + R"(",3])");
  ASSERT_TRUE(read);
  EXPECT_EQ(std::get<0>(*read), secret);
  EXPECT_EQ(std::get<1>(*read), 3u);
  EXPECT_TRUE(log.linesWith("could not decode").empty());
}

}  // namespace
