#include "QtNetworkErrorMap.h"

#include "EnumNameTable.h"

#include <cstdint>

namespace service {

using NE = QNetworkReply::NetworkError;

const std::map<int, hx::ErrorID> gQt2ErrorIdMap HX_NAME_TABLE_INIT = {
    {NE::NoError, hx::NoError},
    {NE::ConnectionRefusedError, hx::sl_ConnectionRefused},
    {NE::RemoteHostClosedError, hx::sl_ConnectionClosed},
    {NE::HostNotFoundError, hx::sl_InvalidServerAddress},
    {NE::TimeoutError, hx::sl_TimeOut},
    {NE::OperationCanceledError, hx::sl_ApplicationCancelsPackage},
    {NE::SslHandshakeFailedError, hx::sl_ConnectionRefused},
    {NE::TemporaryNetworkFailureError, hx::sl_ConnectionRefused},
    {NE::UnknownNetworkError, hx::hx_UnknownOsNetworkError},
    {NE::ProxyConnectionRefusedError, hx::sl_ConnectionRefused},
    {NE::ProxyConnectionClosedError, hx::sl_ConnectionClosedByProxy},
    {NE::ProxyNotFoundError, hx::sl_InvalidServerAddress},
    {NE::ProxyTimeoutError, hx::sl_TimeOut},
    {NE::ProxyAuthenticationRequiredError, hx::sl_UnknownNetworkProperties},
    {NE::UnknownProxyError, hx::sl_UnknownProxyType},
    {NE::ContentAccessDenied, hx::hx_AccessDenied},
    {NE::ContentOperationNotPermittedError, hx::hx_AccessDenied},
    {NE::ContentNotFoundError, hx::sl_ServerNotFound},
    {NE::AuthenticationRequiredError, hx::sl_UnknownNetworkProperties},
    {NE::ContentReSendError, hx::tirem_NotImplemented},
    {NE::UnknownContentError, hx::sl_UnsupportedProtocol},
    {NE::ProtocolUnknownError, hx::sl_UnsupportedProtocol},
    {NE::ProtocolInvalidOperationError, hx::tirem_InvalidHandle},
    {NE::ProtocolFailure, hx::sl_UnsupportedProtocol},
};

hx::ErrorID getTiremErrorId(QNetworkReply::NetworkError error)
{
  const auto it = gQt2ErrorIdMap.find(static_cast<int>(error));
  if (it != gQt2ErrorIdMap.end()) return it->second;
  // Transport, proxy, content and protocol errors lie below 400; server
  // errors and anything else do not.
  if (static_cast<std::uint32_t>(error) < 400) return hx::hx_UnknownOsNetworkError;
  return hx::hx_UnknownOsError;
}

}  // namespace service
