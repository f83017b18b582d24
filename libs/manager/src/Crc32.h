#pragma once
// hx::Crc32: zlib's CRC-32 (the checksum of PNG chunks). The stored value is
// always the finished checksum (0 for a new one), so it can be continued at
// any time. A plain value: no locking.
#include <cstdint>

namespace hx {

class Crc32 {
public:
  Crc32() = default;
  explicit Crc32(std::uint32_t value) : mValue(value) {}

  // Continues the checksum over n bytes; n = 0 changes nothing.
  void crc32_update(const void* data, unsigned long n);
  // The checksum with its bytes in reverse order: stored as a little-endian
  // number it reads most significant byte first, as PNG wants it.
  std::uint32_t crc32_final_big() const;

  std::uint32_t value() const { return mValue; }

private:
  std::uint32_t mValue = 0;
};

}  // namespace hx
