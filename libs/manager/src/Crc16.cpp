#include "Crc16.h"

namespace hx {
namespace {

constexpr std::array<std::uint16_t, 256> makeTable()
{
  std::array<std::uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0xA001 : r >> 1;
    t[i] = static_cast<std::uint16_t>(r);
  }
  return t;
}

inline unsigned step(unsigned reg, unsigned char byte) { return (reg >> 8) ^ Crc16::crc16tab[(reg ^ byte) & 0xFF]; }

}  // namespace

const std::array<std::uint16_t, 256> Crc16::crc16tab = makeTable();

void Crc16::crc16_update(const void* data, unsigned long n)
{
  const auto* p = static_cast<const unsigned char*>(data);
  unsigned reg = static_cast<std::uint16_t>(~mValue);
  for (unsigned long i = 0; i < n; ++i) reg = step(reg, p[i]);
  mValue = static_cast<std::uint16_t>(~reg);
}

void Crc16::crc16_update_and_copy(unsigned char* out, const unsigned char* in, unsigned long n)
{
  unsigned reg = static_cast<std::uint16_t>(~mValue);
  for (unsigned long i = 0; i < n; ++i) {
    out[i] = in[i];
    reg = step(reg, in[i]);
  }
  mValue = static_cast<std::uint16_t>(~reg);
}

}  // namespace hx
