#pragma once
// The wire format of the tunnel gateway: the bodies of the connect, transfer
// and close requests, the destination text and the connect answers. Pure
// functions on untrusted bytes: every malformed input gives an empty result,
// none reads outside its argument.
//
//   connect   0x01, "host:port" (ASCII), 0x00
//   transfer  0x01, handle (4 bytes, least significant first), 0x00, data
//   close     0x01, handle (4 bytes, least significant first), 0x00
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nsvc::tunnel {

inline constexpr std::string_view kConnectPath = "/connect.cgi";
inline constexpr std::string_view kTransferPath = "/transfer.cgi";
inline constexpr std::string_view kClosePath = "/close.cgi";
inline constexpr std::string_view kContentType = "application/octet-stream";
// Body of the status-500 answer by which the gateway ends a tunnel.
inline constexpr std::string_view kCloseAnswer = "close";
// Longest destination text a connect body may carry.
inline constexpr std::size_t kMaxDestinationText = 1024;

// The destination text of a connect body, or empty when the framing is
// wrong (first byte not 0x01, no final 0x00, a 0x00 inside, too long).
std::optional<std::string_view> parseConnectBody(std::string_view body);

struct HandleBody {
  std::uint32_t handle = 0;
  std::string_view data;  // the bytes after the 6-byte head (transfer only)
};
// A transfer body (6 bytes or more), or empty when malformed.
std::optional<HandleBody> parseTransferBody(std::string_view body);
// A close body (exactly 6 bytes), or empty when malformed.
std::optional<std::uint32_t> parseCloseBody(std::string_view body);

// Why a destination is not connected; the word goes after "FAILED ".
inline constexpr std::string_view kRefusedInvalid = "invalid";      // not host:port
inline constexpr std::string_view kRefusedForbidden = "forbidden";  // not on loopback
inline constexpr std::string_view kRefusedConnect = "refused";      // the connect failed
inline constexpr std::string_view kRefusedTimeout = "timeout";      // the connect took too long
inline constexpr std::string_view kRefusedBusy = "busy";            // too many tunnels

struct Destination {
  std::string address;  // numeric: "127.x.y.z" or "::1"
  std::uint16_t port = 0;
};
struct DestinationCheck {
  std::optional<Destination> destination;  // set when it may be connected
  std::string_view refusal;                // else one of the words above
};
// Checks a "host:port" text. The host is a dotted IPv4 address in
// 127.0.0.0/8, "[::1]", or "localhost" (taken as 127.0.0.1; no name is ever
// looked up); the port is decimal 1 to 65535 without sign.
DestinationCheck checkDestination(std::string_view text);

// Connect answers: "OK <handle>" and "FAILED <reason>", each with CR LF.
std::string formatConnected(std::uint32_t handle);
std::string formatFailed(std::string_view reason);

}  // namespace nsvc::tunnel
