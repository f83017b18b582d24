#pragma once
// The server side of SOCKS version 5 (RFC 1928) and its user-name and
// password login (RFC 1929), as far as the SOCKS5 front speaks them. Pure
// functions on untrusted bytes: each reads from the front of what has come
// so far and tells whether the message is whole, still incomplete, or
// malformed; none reads outside its argument.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nsvc::socks5 {

inline constexpr std::uint8_t kNoAuthentication = 0x00;
inline constexpr std::uint8_t kUserPassword = 0x02;
inline constexpr std::uint8_t kNoAcceptableMethod = 0xff;
inline constexpr std::uint8_t kConnect = 0x01;
inline constexpr std::uint8_t kIpv4 = 0x01;
inline constexpr std::uint8_t kDomain = 0x03;
inline constexpr std::uint8_t kIpv6 = 0x04;

// Reply codes of RFC 1928.
enum Reply : std::uint8_t {
  Succeeded = 0x00,
  GeneralFailure = 0x01,
  NotAllowed = 0x02,
  NetworkUnreachable = 0x03,
  HostUnreachable = 0x04,
  ConnectionRefused = 0x05,
  TtlExpired = 0x06,
  CommandNotSupported = 0x07,
  AddressTypeNotSupported = 0x08,
};

enum class State { Incomplete, Malformed, Complete };

struct Greeting {
  State state = State::Incomplete;
  std::size_t size = 0;  // bytes it took, when complete
  std::vector<std::uint8_t> methods;
};
// 0x05, count (1 to 255), the methods.
Greeting readGreeting(std::string_view bytes);

struct Login {
  State state = State::Incomplete;
  std::size_t size = 0;
  std::string user;
  std::string password;
};
// 0x01, length and user name, length and password.
Login readLogin(std::string_view bytes);

struct Request {
  State state = State::Incomplete;
  std::size_t size = 0;
  std::uint8_t command = 0;
  std::uint8_t addressType = 0;
  std::string host;  // dotted IPv4, the domain name as sent, or the IPv6 address as text
  std::uint16_t port = 0;
};
// 0x05, command, 0x00, address type and address, port (network order). An
// unknown address type is malformed; a domain name of length 0 too.
Request readRequest(std::string_view bytes);

// The 10-byte reply with an IPv4 bound address of 0.0.0.0:0, the form the
// client reads.
std::string formatReply(Reply code);

}  // namespace nsvc::socks5
