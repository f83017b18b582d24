#include "QtNetworkErrorMap.h"

#include <gtest/gtest.h>

namespace {

hx::ErrorID map(int qtError)
{
  return service::getTiremErrorId(static_cast<QNetworkReply::NetworkError>(qtError));
}

// Keyed by number, so that the table is also checked against Qt's own values.
TEST(QtNetworkErrorMap, MapsEveryListedError)
{
  const struct {
    int qt;
    hx::ErrorID expected;
  } cases[] = {
      {0, hx::NoError},
      {1, hx::sl_ConnectionRefused},
      {2, hx::sl_ConnectionClosed},
      {3, hx::sl_InvalidServerAddress},
      {4, hx::sl_TimeOut},
      {5, hx::sl_ApplicationCancelsPackage},
      {6, hx::sl_ConnectionRefused},
      {7, hx::sl_ConnectionRefused},
      {99, hx::hx_UnknownOsNetworkError},
      {101, hx::sl_ConnectionRefused},
      {102, hx::sl_ConnectionClosedByProxy},
      {103, hx::sl_InvalidServerAddress},
      {104, hx::sl_TimeOut},
      {105, hx::sl_UnknownNetworkProperties},
      {199, hx::sl_UnknownProxyType},
      {201, hx::hx_AccessDenied},
      {202, hx::hx_AccessDenied},
      {203, hx::sl_ServerNotFound},
      {204, hx::sl_UnknownNetworkProperties},
      {205, hx::tirem_NotImplemented},
      {299, hx::sl_UnsupportedProtocol},
      {301, hx::sl_UnsupportedProtocol},
      {302, hx::tirem_InvalidHandle},
      {399, hx::sl_UnsupportedProtocol},
  };
  EXPECT_EQ(service::gQt2ErrorIdMap.size(), std::size(cases));
  for (const auto& c : cases) EXPECT_EQ(map(c.qt), c.expected) << c.qt;
  EXPECT_EQ(service::getTiremErrorId(QNetworkReply::ProtocolInvalidOperationError), hx::tirem_InvalidHandle);
  EXPECT_EQ(service::getTiremErrorId(QNetworkReply::OperationCanceledError), hx::sl_ApplicationCancelsPackage);
}

TEST(QtNetworkErrorMap, UnlistedErrorsAreNeverSuccess)
{
  const struct {
    int qt;
    hx::ErrorID expected;
  } cases[] = {
      {8, hx::hx_UnknownOsNetworkError},    // NetworkSessionFailedError
      {10, hx::hx_UnknownOsNetworkError},   // TooManyRedirectsError
      {100, hx::hx_UnknownOsNetworkError},
      {206, hx::hx_UnknownOsNetworkError},  // ContentConflictError
      {401, hx::hx_UnknownOsError},         // InternalServerError
      {499, hx::hx_UnknownOsError},
  };
  for (const auto& c : cases) EXPECT_EQ(map(c.qt), c.expected) << c.qt;
}

}  // namespace
