#include "socks5/Socks5Protocol.h"

#include <cstdio>

namespace nsvc::socks5 {

namespace {
std::uint8_t byteAt(std::string_view bytes, std::size_t index)
{
  return static_cast<std::uint8_t>(bytes[index]);
}
}  // namespace

Greeting readGreeting(std::string_view bytes)
{
  Greeting greeting;
  if (bytes.empty())
    return greeting;
  if (byteAt(bytes, 0) != 0x05) {
    greeting.state = State::Malformed;
    return greeting;
  }
  if (bytes.size() < 2)
    return greeting;
  const std::size_t count = byteAt(bytes, 1);
  if (count == 0) {
    greeting.state = State::Malformed;
    return greeting;
  }
  if (bytes.size() < 2 + count)
    return greeting;
  for (std::size_t i = 0; i < count; ++i)
    greeting.methods.push_back(byteAt(bytes, 2 + i));
  greeting.state = State::Complete;
  greeting.size = 2 + count;
  return greeting;
}

Login readLogin(std::string_view bytes)
{
  Login login;
  if (bytes.empty())
    return login;
  if (byteAt(bytes, 0) != 0x01) {
    login.state = State::Malformed;
    return login;
  }
  if (bytes.size() < 2)
    return login;
  const std::size_t userLength = byteAt(bytes, 1);
  if (bytes.size() < 3 + userLength)
    return login;
  const std::size_t passwordLength = byteAt(bytes, 2 + userLength);
  if (bytes.size() < 3 + userLength + passwordLength)
    return login;
  login.user.assign(bytes.substr(2, userLength));
  login.password.assign(bytes.substr(3 + userLength, passwordLength));
  login.state = State::Complete;
  login.size = 3 + userLength + passwordLength;
  return login;
}

Request readRequest(std::string_view bytes)
{
  Request request;
  if (bytes.empty())
    return request;
  if (byteAt(bytes, 0) != 0x05 || (bytes.size() >= 3 && byteAt(bytes, 2) != 0x00)) {
    request.state = State::Malformed;
    return request;
  }
  if (bytes.size() < 5)
    return request;
  request.command = byteAt(bytes, 1);
  request.addressType = byteAt(bytes, 3);
  std::size_t addressEnd = 0;
  switch (request.addressType) {
  case kIpv4:
    addressEnd = 4 + 4;
    break;
  case kDomain:
    if (byteAt(bytes, 4) == 0) {
      request.state = State::Malformed;
      return request;
    }
    addressEnd = 5 + byteAt(bytes, 4);
    break;
  case kIpv6:
    addressEnd = 4 + 16;
    break;
  default:
    request.state = State::Malformed;
    return request;
  }
  if (bytes.size() < addressEnd + 2)
    return request;
  if (request.addressType == kIpv4) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", byteAt(bytes, 4), byteAt(bytes, 5), byteAt(bytes, 6),
                  byteAt(bytes, 7));
    request.host = text;
  } else if (request.addressType == kDomain) {
    request.host.assign(bytes.substr(5, byteAt(bytes, 4)));
  } else {
    static const char* digits = "0123456789abcdef";
    for (std::size_t i = 0; i < 16; ++i) {
      if (i > 0 && i % 2 == 0)
        request.host += ':';
      request.host += digits[byteAt(bytes, 4 + i) >> 4];
      request.host += digits[byteAt(bytes, 4 + i) & 0x0f];
    }
  }
  request.port = static_cast<std::uint16_t>(byteAt(bytes, addressEnd) << 8 | byteAt(bytes, addressEnd + 1));
  request.state = State::Complete;
  request.size = addressEnd + 2;
  return request;
}

std::string formatReply(Reply code)
{
  return std::string{0x05, static_cast<char>(code), 0x00, 0x01, 0, 0, 0, 0, 0, 0};
}

}  // namespace nsvc::socks5
