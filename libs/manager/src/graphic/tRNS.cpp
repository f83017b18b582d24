#include "graphic/tRNS.h"

#include <algorithm>
#include <cstring>

namespace hx {

tRNS::tRNS() : PngChunk("tRNS") {}

tRNS::tRNS(PNG_COLORTYPE type, const PngChunk& chunk) : colortype(type)
{
  copyFrom(chunk);
  takeFields();
}

void tRNS::takeFields()
{
  std::memset(alpha, 0, sizeof alpha);
  count = 0;
  transparent = RGBQUAD(0);
  const std::uint32_t length = m_data.size();
  if (length > sizeof alpha) {
    merge(&m_error, hx_WrongFormat);
    return;
  }
  m_data.copy_front(alpha, length);
  count = length;
  if (colortype == PNG_GREYSCALE && length >= 2)
    transparent = RGBQUAD((std::uint32_t(alpha[1]) << 16) | (std::uint32_t(alpha[1]) << 8) | alpha[1]);
  else if (colortype == PNG_TRUECOLOR && length >= 6)
    transparent = RGBQUAD((std::uint32_t(alpha[1]) << 16) | (std::uint32_t(alpha[3]) << 8) | alpha[5]);
}

void tRNS::serialize(mem::MemoryAtomList& out) const
{
  unsigned char data[256];
  unsigned n = 0;
  switch (colortype) {
  case PNG_GREYSCALE:
    data[n++] = 0;
    data[n++] = transparent.red();
    break;
  case PNG_TRUECOLOR:
    for (const unsigned char c : {transparent.red(), transparent.green(), transparent.blue()}) {
      data[n++] = 0;
      data[n++] = c;
    }
    break;
  case PNG_INDEXED:
    n = std::min<std::uint32_t>(count, sizeof alpha);
    std::memcpy(data, alpha, n);
    break;
  default: break;
  }
  writeChunk(out, mem::MemoryAtomList(data, n));
}

void tRNS::deserialize(mem::MemoryAtomList& in)
{
  PngChunk::deserialize(in);
  takeFields();
}

}  // namespace hx
