#pragma once
// The monitor-list messages of the RFB extension this server speaks:
// client message 12 (the request, type byte and 3 bytes of padding) and
// server message 5 (type, padding, a big-endian 16-bit count N and N
// rectangles of four big-endian signed 32-bit values left, top, right,
// bottom, right and bottom exclusive).
//
// Thread rule: pure functions.
#include "control/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace nvnc {

constexpr std::uint8_t kMonitorListRequestType = 12;
constexpr std::uint8_t kMonitorListType = 5;
// The count field is 16 bits wide; more monitors than that are not sent.
constexpr std::size_t kMaxMonitorsInList = 0xFFFF;

// Server message 5 for `monitors` (framebuffer coordinates); at most
// kMaxMonitorsInList entries, the rest dropped.
std::vector<std::uint8_t> encodeMonitorList(const std::vector<Rect>& monitors);

// Handles a client message whose type byte `type` has been read: for type 12
// it reads the 3 padding bytes through `read` and returns Answered (the
// caller then sends the list); another type is NotMine; padding that cannot
// be read is Broken (the connection is gone).
enum class RequestResult { NotMine, Answered, Broken };
RequestResult readMonitorListRequest(std::uint8_t type, const std::function<bool(char*, std::size_t)>& read);

}  // namespace nvnc
