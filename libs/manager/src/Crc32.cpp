#include "Crc32.h"

#include <zlib.h>

namespace hx {

void Crc32::crc32_update(const void* data, unsigned long n)
{
  if (n == 0) return;
  mValue = static_cast<std::uint32_t>(::crc32_z(mValue, static_cast<const Bytef*>(data), n));
}

std::uint32_t Crc32::crc32_final_big() const { return __builtin_bswap32(mValue); }

}  // namespace hx
