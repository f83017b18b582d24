#include "domainmodel/values/SessionIdDeEncoderPolicy.h"
#include "domainmodel/values/UUID.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using application::dm::SessionIdDeEncoderPolicy;
using application::dm::UUID;

TEST(SessionIdDeEncoderPolicy, EncodesAndDecodesTheMajorVersion)
{
  struct Case {
    std::string id;
    unsigned version;
    std::string encoded;
    unsigned decoded;
  };
  const std::vector<Case> cases = {
      {"12345678", 15, "12345779", 15},
      {"12345678", 0, "12344668", 0},
      {"12345678", 31, "12355779", 31},
      {"12345678", 35, "12344679", 3},  // bits above 4 are dropped
      {"00000000", 1, "00000001", 1},
  };
  for (const Case& c : cases) {
    const std::string encoded = SessionIdDeEncoderPolicy::createVersionEncodedSessionId(c.id, c.version);
    EXPECT_EQ(encoded, c.encoded) << c.id << " " << c.version;
    EXPECT_EQ(SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(encoded), c.decoded) << encoded;
  }
  EXPECT_EQ(SessionIdDeEncoderPolicy::getMajorVersionFromSessionId("12345779"), 15u);
  EXPECT_EQ(SessionIdDeEncoderPolicy::getMajorVersionFromSessionId("12346024"), 0u) << "even digits carry 0";
}

TEST(SessionIdDeEncoderPolicy, OnlyEightCharactersAreValid)
{
  struct Case {
    std::string id;
    bool valid;
  };
  const std::vector<Case> cases = {{"1234567", false}, {"123456789", false}, {"", false}, {"12345779", true},
                                   {"abcdefgh", true}};
  for (const Case& c : cases) {
    EXPECT_EQ(SessionIdDeEncoderPolicy::hasValidFormat(c.id), c.valid) << c.id;
    if (!c.valid) {
      EXPECT_EQ(SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(c.id), 0u) << c.id;
    }
  }
  EXPECT_EQ(SessionIdDeEncoderPolicy::getMajorVersionFromSessionId("1234577"), 0u);
  EXPECT_EQ(SessionIdDeEncoderPolicy::getMajorVersionFromSessionId("123457799"), 0u);
}

TEST(SessionIdDeEncoderPolicy, ShortTextsCarryOnlyTheBitsTheyHaveRoomFor)
{
  struct Case {
    std::string id;
    std::string encoded;
  };
  // Version 31: every present character gets its lowest bit set.
  const std::vector<Case> cases = {{"", ""}, {"2", "3"}, {"22", "33"}, {"222", "333"}, {"2222", "3333"}};
  for (const Case& c : cases)
    EXPECT_EQ(SessionIdDeEncoderPolicy::createVersionEncodedSessionId(c.id, 31), c.encoded) << "'" << c.id << "'";
  EXPECT_EQ(SessionIdDeEncoderPolicy::createVersionEncodedSessionId("2222", 2), "2232");
}

// The characters std::createUID draws: digits 0-8 and letters a-y.
bool matchesTemplate(const std::string& text)
{
  const std::string pattern = UUID::cTemplate;
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (pattern[i] != '~') {
      if (c != pattern[i]) return false;
    } else if (!((c >= '0' && c <= '8') || (c >= 'a' && c <= 'y'))) {
      return false;
    }
  }
  return true;
}

TEST(UUID, NewOnesDifferAndFollowTheTemplate)
{
  const UUID first, second;
  EXPECT_NE(first, second);
  for (const UUID& id : {first, second}) {
    EXPECT_EQ(id.size(), 36u);
    EXPECT_TRUE(matchesTemplate(id)) << id;
    EXPECT_EQ(id[14], '4');
    EXPECT_EQ(id[19], 'y');
  }
  EXPECT_EQ(UUID(std::string()), "");
  EXPECT_EQ(UUID(std::string("kept as it is")), "kept as it is");
  EXPECT_EQ(first.getType(), "UUID");
  EXPECT_EQ(first.getVersion(), "1.0");
}

}  // namespace
