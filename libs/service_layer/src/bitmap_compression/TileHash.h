#pragma once
// Feeds 32-bit values to a running CRC-16, each as four bytes, least
// significant first: the byte order in which tiles hash their content.
#include "Crc16.h"

#include <cstdint>

namespace service::bmp_processing {

inline void hashWords(hx::Crc16& crc, const std::uint32_t* words, int count)
{
  for (int i = 0; i < count; ++i) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(words[i]), static_cast<unsigned char>(words[i] >> 8),
                                    static_cast<unsigned char>(words[i] >> 16),
                                    static_cast<unsigned char>(words[i] >> 24)};
    crc.crc16_update(bytes, sizeof bytes);
  }
}

}  // namespace service::bmp_processing
