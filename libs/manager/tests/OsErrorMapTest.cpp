#include "OsErrorMap.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TEST(OsErrorMap, MapsListedUnlistedAndNetworkRangeNumbers)
{
  const struct {
    unsigned int os;
    hx::ErrorID expected;
  } cases[] = {
      {0, hx::NoError},
      {EACCES, hx::hx_AccessDenied},
      {ECONNREFUSED, hx::sl_ConnectionRefused},
      {EHOSTUNREACH, hx::sl_ConnectionRefused},
      {EHOSTDOWN, hx::sl_ConnectionRefused},
      {ENOENT, hx::hx_UnknownOsError},
      {61, hx::hx_UnknownOsError},  // ECONNREFUSED elsewhere, ENODATA here
      {8999, hx::hx_UnknownOsError},
      {9000, hx::hx_UnknownOsNetworkError},
      {10061, hx::hx_UnknownOsNetworkError},
      {11100, hx::hx_UnknownOsNetworkError},
      {11101, hx::hx_UnknownOsError},
      {0xFFFFFFFFu, hx::hx_UnknownOsError},
  };
  for (const auto& c : cases) EXPECT_EQ(hx::getTiremErrorId(c.os), c.expected) << c.os;
}

TEST(OsErrorMap, LastErrorReadsErrnoAndUsesTheFallbackOnlyForSuccess)
{
  errno = 0;
  EXPECT_EQ(hx::getLastError(), hx::NoError);
  EXPECT_EQ(hx::getLastError(hx::hx_CouldNotReadFile), hx::hx_CouldNotReadFile);
  errno = EACCES;
  EXPECT_EQ(hx::getLastError(), hx::hx_AccessDenied);
  EXPECT_EQ(hx::getLastError(hx::hx_CouldNotReadFile), hx::hx_AccessDenied);
}

TEST(OsErrorMap, RealFailedCallsMapToErrors)
{
  // A port bound on the loopback address but not listening refuses.
  const int bound = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(bound, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t length = sizeof addr;
  ASSERT_EQ(getsockname(bound, reinterpret_cast<sockaddr*>(&addr), &length), 0);

  const int client = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(client, 0);
  errno = 0;
  ASSERT_NE(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(hx::getLastError(), hx::sl_ConnectionRefused);
  close(client);
  close(bound);

  errno = 0;
  ASSERT_LT(access("/nonexistent-norvale-entry", F_OK), 0);
  EXPECT_EQ(hx::getLastError(hx::hx_CouldNotOpenFile), hx::hx_UnknownOsError);
}

}  // namespace
