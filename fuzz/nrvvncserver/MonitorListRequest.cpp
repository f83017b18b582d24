// The client-message-12 handler on any bytes: the first byte is the message
// type, the next bytes the client's stream (read as the padding), the rest
// describes a clip and the screen's monitors. An answered request must give
// a list of 4 + 16 N bytes whose rectangles lie inside the served area.
#include "control/Geometry.h"
#include "vnc/MonitorListMessage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

std::int32_t takeInt(const std::uint8_t*& data, std::size_t& size)
{
  std::int32_t v = 0;
  const std::size_t n = std::min<std::size_t>(4, size);
  std::memcpy(&v, data, n);
  data += n;
  size -= n;
  return v;
}

std::int32_t readInt(const std::uint8_t* p)
{
  return static_cast<std::int32_t>((std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                                   (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 2) return 0;
  const std::uint8_t type = data[0];
  const std::size_t streamSize = data[1] % 8;
  data += 2;
  size -= 2;
  const std::size_t available = std::min(streamSize, size);
  const std::uint8_t* stream = data;
  data += available;
  size -= available;
  std::size_t streamAt = 0;
  const nvnc::RequestResult result = nvnc::readMonitorListRequest(type, [&](char* out, std::size_t n) {
    if (streamAt + n > available) return false;
    std::memcpy(out, stream + streamAt, n);
    streamAt += n;
    return true;
  });
  if (result == nvnc::RequestResult::NotMine && type == nvnc::kMonitorListRequestType) std::abort();
  if (result == nvnc::RequestResult::Answered && streamAt != 3) std::abort();
  if (result != nvnc::RequestResult::Answered) return 0;

  nvnc::Rect request{takeInt(data, size), takeInt(data, size), takeInt(data, size), takeInt(data, size)};
  const nvnc::Rect served = nvnc::servedArea(request, 1920, 1080);
  std::vector<nvnc::Rect> monitors;
  while (size >= 16) {
    monitors.push_back({takeInt(data, size), takeInt(data, size), takeInt(data, size), takeInt(data, size)});
  }
  const std::vector<nvnc::Rect> inFramebuffer = nvnc::monitorsInFramebuffer(monitors, served);
  const std::vector<std::uint8_t> message = nvnc::encodeMonitorList(inFramebuffer);
  const std::size_t n = (std::size_t(message[2]) << 8) | message[3];
  if (message[0] != nvnc::kMonitorListType || n != inFramebuffer.size() || message.size() != 4 + 16 * n) std::abort();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* r = message.data() + 4 + 16 * i;
    const std::int32_t left = readInt(r), top = readInt(r + 4), right = readInt(r + 8), bottom = readInt(r + 12);
    if (left < 0 || top < 0 || right <= left || bottom <= top || right > served.width || bottom > served.height) {
      std::abort();
    }
  }
  return 0;
}
