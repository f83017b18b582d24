#pragma once
// hx::Crc16: the 16-bit checksum of tile hashes, class versions and
// shared-property files: CRC-16/USB (polynomial 0x8005 bit-reflected, initial
// register 0xFFFF, final XOR 0xFFFF; check value of "123456789" is 0xB4C8).
//
// The stored value is always the finished checksum, so it can be read at any
// time and continued with more data later. A plain value: no locking.
#include <array>
#include <cstdint>

namespace hx {

class Crc16 {
public:
  Crc16() = default;
  explicit Crc16(std::uint16_t value) : mValue(value) {}

  // Continues the checksum over n bytes.
  void crc16_update(const void* data, unsigned long n);
  // The same while copying the n bytes from in to out (the ranges must not overlap).
  void crc16_update_and_copy(unsigned char* out, const unsigned char* in, unsigned long n);

  std::uint16_t value() const { return mValue; }

  // The table of the reflected polynomial 0xA001.
  static const std::array<std::uint16_t, 256> crc16tab;

private:
  std::uint16_t mValue = 0;
};

}  // namespace hx
