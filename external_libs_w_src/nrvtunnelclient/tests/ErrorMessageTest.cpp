#include "ErrorMessage.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string print(const tx::ErrorMessage& e)
{
  std::ostringstream os;
  os << e;
  return os.str();
}

TEST(TunnelErrorMessage, Printing)
{
  EXPECT_EQ(print(tx::ErrorMessage()), "NoError");
  EXPECT_EQ(print(tx::ErrorMessage(tx::error::NoError, "", "old")), "NoError");
  EXPECT_EQ(print(tx::ErrorMessage(tx::error::ConnectFailed, "Connection refused")), "Err 9 Connection refused");
  EXPECT_EQ(print(tx::ErrorMessage(tx::error::ReadFailed)), "Err 11");
  EXPECT_EQ(print(tx::ErrorMessage(tx::error::ReadFailed, "", "earlier")), "Err 11");
  EXPECT_EQ(print(tx::ErrorMessage(tx::error::SocketClosed, "now", "earlier\n")), "Err 13 now\nearlier\n");
}

TEST(TunnelErrorMessage, PrependKeepsTheOldErrorAsHistory)
{
  const tx::ErrorMessage http(tx::error::HttpTransferFailed, "Timeout was reached");
  const tx::ErrorMessage gateway = http.prepend(tx::error::GatewayRequestFailed, "Connect failed");
  EXPECT_EQ(gateway.error, tx::error::GatewayRequestFailed);
  EXPECT_EQ(gateway.message, "Connect failed");
  EXPECT_EQ(gateway.history, "Was: Err 2 Timeout was reached\n");
  EXPECT_EQ(http.error, tx::error::HttpTransferFailed);
  EXPECT_EQ(http.history, "");

  const tx::ErrorMessage again = gateway.prepend(tx::error::SocketClosed, "Socket closed");
  EXPECT_EQ(again.history, "Was: Err 15 Connect failed\nWas: Err 2 Timeout was reached\n");
}

}  // namespace
