#pragma once
// service::ServiceSelector: the set of remote-access services a viewer of a
// remote screen makes use of, as bits; any combination of them, also none.
// A plain value; unknown bits are kept as they are.
#include <cstdint>

namespace service {

struct ServiceSelector {
  enum Service : std::uint32_t {
    FileTransfer = 1,
    Clipboard = 2,
    RemoteControl = 4,
    Screen = 8,
    Recording = 16,
    PointerMouse = 32,
  };

  // Implicit, so that callers may pass the bits as a number (63: all six).
  constexpr ServiceSelector(std::uint32_t selected = 0) : bits(selected) {}

  constexpr bool has(Service service) const { return (bits & service) != 0; }

  std::uint32_t bits;
};

}  // namespace service
