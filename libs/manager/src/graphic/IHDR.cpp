#include "graphic/IHDR.h"

#include <ostream>

namespace hx {
namespace {

constexpr unsigned kFieldBytes = 13;

std::uint32_t big32(const unsigned char* p)
{
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

IHDR::IHDR() : PngChunk("IHDR") {}

IHDR::IHDR(const PngChunk& chunk)
{
  copyFrom(chunk);
  takeFields();
}

void IHDR::takeFields()
{
  width = height = 0;
  depth = colortype = compM = filter = interlace = 0;
  unsigned char f[kFieldBytes];
  if (m_data.copy_front(f, kFieldBytes) < kFieldBytes) {
    merge(&m_error, hx_WrongFormat);
    return;
  }
  width = big32(f);
  height = big32(f + 4);
  depth = f[8];
  colortype = f[9];
  compM = f[10];
  filter = f[11];
  interlace = f[12];
}

void IHDR::serialize(mem::MemoryAtomList& out) const
{
  const unsigned char f[kFieldBytes] = {
      static_cast<unsigned char>(width >> 24),  static_cast<unsigned char>(width >> 16),
      static_cast<unsigned char>(width >> 8),   static_cast<unsigned char>(width),
      static_cast<unsigned char>(height >> 24), static_cast<unsigned char>(height >> 16),
      static_cast<unsigned char>(height >> 8),  static_cast<unsigned char>(height),
      depth, colortype, compM, filter, interlace};
  writeChunk(out, mem::MemoryAtomList(f, kFieldBytes));
}

void IHDR::deserialize(mem::MemoryAtomList& in)
{
  PngChunk::deserialize(in);
  takeFields();
}

void IHDR::print(std::ostream& os) const
{
  PngChunk::print(os);
  os << ", width: " << width << ", height: " << height << ", depth: " << unsigned(depth)
     << ", colortype: " << unsigned(colortype) << ", compM: " << unsigned(compM) << ", filter: " << unsigned(filter)
     << ", interlace: " << unsigned(interlace);
}

}  // namespace hx
