// The SOCKS5 front's readers of the greeting, the login and the request.
#include "socks5/Socks5Protocol.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using nsvc::socks5::State;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto greeting = nsvc::socks5::readGreeting(bytes);
  if (greeting.state == State::Complete && (greeting.size > size || greeting.methods.empty()))
    __builtin_trap();
  const auto login = nsvc::socks5::readLogin(bytes);
  if (login.state == State::Complete && login.size != 3 + login.user.size() + login.password.size())
    __builtin_trap();
  const auto request = nsvc::socks5::readRequest(bytes);
  if (request.state == State::Complete && (request.size > size || request.host.empty()))
    __builtin_trap();
  return 0;
}
