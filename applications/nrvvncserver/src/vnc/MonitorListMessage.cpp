#include "vnc/MonitorListMessage.h"

#include <algorithm>

namespace nvnc {
namespace {

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

std::vector<std::uint8_t> encodeMonitorList(const std::vector<Rect>& monitors)
{
  const std::size_t n = std::min(monitors.size(), kMaxMonitorsInList);
  std::vector<std::uint8_t> out;
  out.reserve(4 + 16 * n);
  out.push_back(kMonitorListType);
  out.push_back(0);
  out.push_back(static_cast<std::uint8_t>(n >> 8));
  out.push_back(static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const Rect& m = monitors[i];
    putU32(out, static_cast<std::uint32_t>(m.x));
    putU32(out, static_cast<std::uint32_t>(m.y));
    putU32(out, static_cast<std::uint32_t>(static_cast<long long>(m.x) + m.width));
    putU32(out, static_cast<std::uint32_t>(static_cast<long long>(m.y) + m.height));
  }
  return out;
}

RequestResult readMonitorListRequest(std::uint8_t type, const std::function<bool(char*, std::size_t)>& read)
{
  if (type != kMonitorListRequestType) return RequestResult::NotMine;
  char padding[3];
  return read(padding, sizeof padding) ? RequestResult::Answered : RequestResult::Broken;
}

}  // namespace nvnc
