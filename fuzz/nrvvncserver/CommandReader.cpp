// The helper's standard-input command reader on any bytes, fed in pieces
// whose sizes the input's first byte picks; every clip it reads must give a
// served area inside the screen.
#include "control/CommandReader.h"
#include "control/Geometry.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 17;
  nvnc::CommandReader reader;
  for (std::size_t at = 1; at < size; at += piece) {
    const std::size_t n = std::min(piece, size - at);
    for (const nvnc::Command& command : reader.feed(reinterpret_cast<const char*>(data + at), n)) {
      if (command.line.size() > nvnc::CommandReader::kMaxLineLength) std::abort();
      if (command.kind != nvnc::Command::Kind::Clip) continue;
      if (command.clip.width < 0 || command.clip.height < 0) std::abort();
      const nvnc::Rect served = nvnc::servedArea(command.clip, 1920, 1080);
      if (served.empty() || served.x < 0 || served.y < 0 || served.x + served.width > 1920 ||
          served.y + served.height > 1080) {
        std::abort();
      }
    }
  }
  return 0;
}
