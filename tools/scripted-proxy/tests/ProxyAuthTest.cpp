// The proxy's authentication texts: what it reads from a client's
// Proxy-Authorization and the challenge lines it sends.
#include "ProxyAuth.h"

#include <gtest/gtest.h>

using nsvc::proxy::Challenge;

namespace {

TEST(ProxyAuthTest, DecodesBase64AndRefusesMalformedText)
{
  struct Case {
    const char* text;
    std::optional<std::string> decoded;
  };
  for (const Case& c : {Case{"", std::string()}, Case{"dXNlcjpwdw==", std::string("user:pw")},
                        Case{"YWJj", std::string("abc")}, Case{"YWI=", std::string("ab")},
                        Case{"YWJ", std::nullopt}, Case{"YW=j", std::nullopt}, Case{"Y===", std::nullopt},
                        Case{"YWI=YWJj", std::nullopt}, Case{"YW*j", std::nullopt}}) {
    EXPECT_EQ(nsvc::proxy::decodeBase64(c.text), c.decoded) << c.text;
  }
}

TEST(ProxyAuthTest, ReadsTheSchemeAndTheBasicLogin)
{
  struct Case {
    const char* value;
    const char* scheme;
    const char* user;
    const char* password;
    bool wellFormed;
  };
  for (const Case& c : {Case{"", "", "", "", false},
                        Case{"Basic dXNlcjpwOnc=", "Basic", "user", "p:w", true},  // the password may hold a colon
                        Case{"basic   dXNlcjpwdw==  ", "basic", "user", "pw", true},
                        Case{"Basic bm9jb2xvbg==", "Basic", "", "", false},  // "nocolon"
                        Case{"Basic !!!!", "Basic", "", "", false},
                        Case{"NTLM TlRMTVNTUAABAAAA", "NTLM", "", "", true},
                        Case{"Negotiate", "Negotiate", "", "", true}}) {
    SCOPED_TRACE(c.value);
    const auto read = nsvc::proxy::readAuthorization(c.value);
    EXPECT_EQ(read.scheme, c.scheme);
    EXPECT_EQ(read.user, c.user);
    EXPECT_EQ(read.password, c.password);
    EXPECT_EQ(read.wellFormed, c.wellFormed);
  }
}

TEST(ProxyAuthTest, NamesAndChallengeLines)
{
  EXPECT_EQ(nsvc::proxy::challengeOf("ntlm"), Challenge::Ntlm);
  EXPECT_EQ(nsvc::proxy::challengeOf("Digest"), Challenge::Digest);
  EXPECT_EQ(nsvc::proxy::challengeOf("none"), Challenge::None);
  EXPECT_EQ(nsvc::proxy::challengeOf("Kerberos"), std::nullopt);
  EXPECT_EQ(nsvc::proxy::challengeValue(Challenge::None), "");
  EXPECT_EQ(nsvc::proxy::challengeValue(Challenge::Basic).rfind("Basic realm=", 0), 0u);
  EXPECT_EQ(nsvc::proxy::challengeValue(Challenge::Digest).rfind("Digest realm=", 0), 0u);
}

}  // namespace
