#include "TunnelProtocol.h"

#include <gtest/gtest.h>

using namespace std::string_literals;
namespace tunnel = nsvc::tunnel;

TEST(TunnelProtocolTest, ConnectBodyCarriesTheDestinationText)
{
  EXPECT_EQ(tunnel::parseConnectBody("\x01" "a:443\0"s), "a:443");
  EXPECT_EQ(tunnel::parseConnectBody("\x01\0"s), "");  // framed, the text is judged later

  const std::string tooLong = "\x01"s + std::string(tunnel::kMaxDestinationText + 1, 'a') + '\0';
  for (const std::string& body : {""s, "\x01"s, "\0"s, "a:443"s, "\x02" "a:443\0"s, "\x01" "a:443"s,
                                  "\x01" "a:4\0" "43\0"s, "\x01" "a:443\0\0"s, tooLong})
    EXPECT_FALSE(tunnel::parseConnectBody(body)) << testing::PrintToString(body);
}

TEST(TunnelProtocolTest, HandleBodiesAreLittleEndianAndStrictlyFramed)
{
  const std::string withData = "\x01\x04\x03\x02\x01\0abc"s;
  const auto transfer = tunnel::parseTransferBody(withData);
  ASSERT_TRUE(transfer);
  EXPECT_EQ(transfer->handle, 0x01020304u);
  EXPECT_EQ(transfer->data, "abc");

  const std::string pollOnly = "\x01\xff\xff\xff\xff\0"s;
  const auto poll = tunnel::parseTransferBody(pollOnly);
  ASSERT_TRUE(poll);
  EXPECT_EQ(poll->handle, 0xffffffffu);
  EXPECT_TRUE(poll->data.empty());

  EXPECT_EQ(tunnel::parseCloseBody("\x01\x2a\0\0\0\0"s), 42u);

  for (const std::string& body : {""s, "\x01\x04\x03\x02\x01"s, "\x00\x04\x03\x02\x01\0"s, "\x01\x04\x03\x02\x01\x01"s}) {
    EXPECT_FALSE(tunnel::parseTransferBody(body)) << testing::PrintToString(body);
    EXPECT_FALSE(tunnel::parseCloseBody(body)) << testing::PrintToString(body);
  }
  EXPECT_FALSE(tunnel::parseCloseBody("\x01\x2a\0\0\0\0x"s));  // a close carries no data
}

TEST(TunnelProtocolTest, OnlyLoopbackDestinationsPass)
{
  struct Case {
    std::string text;
    std::string address;  // empty: refused
    unsigned port;
    std::string_view refusal;
  };
  const Case cases[] = {
    {"127.0.0.1:22", "127.0.0.1", 22, {}},
    {"127.255.3.4:65535", "127.255.3.4", 65535, {}},
    {"localhost:8080", "127.0.0.1", 8080, {}},
    {"[::1]:443", "::1", 443, {}},
    {"10.0.0.1:22", "", 0, tunnel::kRefusedForbidden},
    {"128.0.0.1:22", "", 0, tunnel::kRefusedForbidden},
    {"0.0.0.0:22", "", 0, tunnel::kRefusedForbidden},
    {"[::ffff:127.0.0.1]:22", "", 0, tunnel::kRefusedForbidden},
    {"[::2]:22", "", 0, tunnel::kRefusedForbidden},
    {"[::1%1]:22", "", 0, tunnel::kRefusedForbidden},
    {"example.com:80", "", 0, tunnel::kRefusedForbidden},
    {"localhost.:80", "", 0, tunnel::kRefusedForbidden},
    {"127.1:80", "", 0, tunnel::kRefusedForbidden},
    {"[127.0.0.1]:80", "", 0, tunnel::kRefusedForbidden},
    {"::1:22", "", 0, tunnel::kRefusedInvalid},
    {"127.0.0.1", "", 0, tunnel::kRefusedInvalid},
    {":22", "", 0, tunnel::kRefusedInvalid},
    {"127.0.0.1:", "", 0, tunnel::kRefusedInvalid},
    {"127.0.0.1:0", "", 0, tunnel::kRefusedInvalid},
    {"127.0.0.1:65536", "", 0, tunnel::kRefusedInvalid},
    {"127.0.0.1:-22", "", 0, tunnel::kRefusedInvalid},
    {"127.0.0.1:+22", "", 0, tunnel::kRefusedInvalid},
    {"127.0.0.1:22x", "", 0, tunnel::kRefusedInvalid},
    {"127.0.0.1: 22", "", 0, tunnel::kRefusedInvalid},
    {"", "", 0, tunnel::kRefusedInvalid},
  };
  for (const Case& c : cases) {
    const auto check = tunnel::checkDestination(c.text);
    if (c.address.empty()) {
      EXPECT_FALSE(check.destination) << c.text;
      EXPECT_EQ(check.refusal, c.refusal) << c.text;
    } else {
      ASSERT_TRUE(check.destination) << c.text;
      EXPECT_EQ(check.destination->address, c.address) << c.text;
      EXPECT_EQ(check.destination->port, c.port) << c.text;
    }
  }
}

TEST(TunnelProtocolTest, ConnectAnswersEndWithALineEnd)
{
  EXPECT_EQ(tunnel::formatConnected(4294967295u), "OK 4294967295\r\n");
  EXPECT_EQ(tunnel::formatFailed(tunnel::kRefusedForbidden), "FAILED forbidden\r\n");
}
