#pragma once
// The SupportedMessages pseudo-rectangle the helper announces (pseudo-
// encoding 0xFFFE0001): two sets of 32 bytes, client-to-server then
// server-to-client, type t as bit (t mod 8) of byte t / 8. It names what
// libvncserver itself announces for this helper (client to server 0 to 8,
// 15 and 251; server to client 0 to 4 and 15) and the monitor-list pair,
// client message 12 and server message 5.
//
// Thread rule: pure functions.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nvnc {

constexpr std::size_t kSupportedMessagesSetSize = 32;

// The 64 bytes of the rectangle's body.
std::vector<std::uint8_t> supportedMessages();

// A whole framebuffer update (server message 0) of that one rectangle:
// header, rectangle header at 0,0 of width 64 and height 0, the body.
std::vector<std::uint8_t> encodeSupportedMessagesUpdate();

}  // namespace nvnc
