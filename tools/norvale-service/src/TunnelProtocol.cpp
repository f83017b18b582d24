#include "TunnelProtocol.h"

#include <boost/asio/ip/address.hpp>

#include <charconv>

namespace nsvc::tunnel {

namespace {
constexpr char kLead = 0x01;
constexpr char kEnd = 0x00;
constexpr std::size_t kHandleBodySize = 6;

std::optional<HandleBody> parseHandleHead(std::string_view body)
{
  if (body.size() < kHandleBodySize || body[0] != kLead || body[5] != kEnd)
    return std::nullopt;
  HandleBody parsed;
  for (int i = 4; i >= 1; --i)
    parsed.handle = (parsed.handle << 8) | static_cast<unsigned char>(body[i]);
  parsed.data = body.substr(kHandleBodySize);
  return parsed;
}

bool isLoopback(const boost::asio::ip::address& address)
{
  // v4-mapped forms such as ::ffff:127.0.0.1 are not accepted: only the
  // plain loopback range and ::1.
  return address.is_v4() ? (address.to_v4().to_uint() >> 24) == 127 : address.to_v6().is_loopback();
}
}  // namespace

std::optional<std::string_view> parseConnectBody(std::string_view body)
{
  if (body.size() < 2 || body.front() != kLead || body.back() != kEnd)
    return std::nullopt;
  const std::string_view text = body.substr(1, body.size() - 2);
  if (text.size() > kMaxDestinationText || text.find(kEnd) != std::string_view::npos)
    return std::nullopt;
  return text;
}

std::optional<HandleBody> parseTransferBody(std::string_view body)
{
  return parseHandleHead(body);
}

std::optional<std::uint32_t> parseCloseBody(std::string_view body)
{
  if (body.size() != kHandleBodySize)
    return std::nullopt;
  const auto head = parseHandleHead(body);
  if (!head)
    return std::nullopt;
  return head->handle;
}

DestinationCheck checkDestination(std::string_view text)
{
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0)
    return {std::nullopt, kRefusedInvalid};
  std::string_view host = text.substr(0, colon);
  const std::string_view portText = text.substr(colon + 1);

  unsigned port = 0;
  const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || port == 0 ||
      port > 65535)
    return {std::nullopt, kRefusedInvalid};

  bool bracketed = false;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    bracketed = true;
  }
  if (!bracketed && host.find(':') != std::string_view::npos)
    return {std::nullopt, kRefusedInvalid};  // an IPv6 literal needs its brackets

  if (!bracketed && host == "localhost")
    return {Destination{"127.0.0.1", static_cast<std::uint16_t>(port)}, {}};

  boost::system::error_code error;
  const std::string hostText(host);
  const auto address = bracketed ? boost::asio::ip::address(boost::asio::ip::make_address_v6(hostText, error))
                                 : boost::asio::ip::address(boost::asio::ip::make_address_v4(hostText, error));
  if (error)
    return {std::nullopt, kRefusedForbidden};  // a name we do not look up, or not an address
  if (!isLoopback(address) || (address.is_v6() && address.to_v6().scope_id() != 0))
    return {std::nullopt, kRefusedForbidden};
  return {Destination{address.to_string(), static_cast<std::uint16_t>(port)}, {}};
}

std::string formatConnected(std::uint32_t handle)
{
  return "OK " + std::to_string(handle) + "\r\n";
}

std::string formatFailed(std::string_view reason)
{
  std::string answer = "FAILED ";
  answer.append(reason);
  answer += "\r\n";
  return answer;
}

}  // namespace nsvc::tunnel
