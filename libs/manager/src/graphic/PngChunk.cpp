#include "graphic/PngChunk.h"

#include "Crc32.h"

#include <cstring>
#include <ios>
#include <ostream>

namespace hx {
namespace {

std::uint32_t readBig32(const unsigned char* p)
{
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void writeBig32(unsigned char* p, std::uint32_t v)
{
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

std::uint32_t crcOf(const char* type, const mem::MemoryAtomList& data)
{
  Crc32 crc;
  crc.crc32_update(type, 4);
  data.crc32(crc);
  return crc.value();
}

}  // namespace

unsigned samplesPerPixel(unsigned colortype)
{
  static const unsigned samples[] = {1, 0, 3, 1, 2, 0, 4};
  return colortype < 7 ? samples[colortype] : 0;
}

PngChunk::PngChunk() { std::memset(m_type, 0, sizeof m_type); }

PngChunk::PngChunk(const char* type) { std::memcpy(m_type, type, sizeof m_type); }

PngChunk::~PngChunk() = default;

bool PngChunk::isType(const char* type) const { return std::memcmp(m_type, type, sizeof m_type) == 0; }

void PngChunk::writeChunk(mem::MemoryAtomList& out, const mem::MemoryAtomList& data) const
{
  unsigned char head[8];
  writeBig32(head, data.size());
  std::memcpy(head + 4, m_type, 4);
  out.push_back(head, sizeof head);
  mem::MemoryAtomList view(data);
  out.push_back(view);
  unsigned char crc[4];
  writeBig32(crc, crcOf(m_type, data));
  out.push_back(crc, sizeof crc);
}

void PngChunk::serialize(mem::MemoryAtomList& out) const { writeChunk(out, m_data); }

void PngChunk::deserialize(mem::MemoryAtomList& in)
{
  m_data = mem::MemoryAtomList();
  m_crc = 0;
  m_error = NoError;
  unsigned char head[8];
  if (in.size() < sizeof head) {
    m_error = hx_WrongFormat;
    in.pop_front(in.size());
    return;
  }
  in.pop_front(head, sizeof head);
  std::memcpy(m_type, head + 4, 4);
  const std::uint32_t length = readBig32(head);
  if (length > in.size() || in.size() - length < 4) {
    m_error = hx_WrongFormat;
    in.pop_front(in.size());
    return;
  }
  in.pop_front(m_data, length);
  unsigned char crc[4];
  in.pop_front(crc, sizeof crc);
  m_crc = readBig32(crc);
  if (m_crc != crcOf(m_type, m_data)) m_error = dl_ContentMismatch;
}

void PngChunk::copyFrom(const PngChunk& chunk)
{
  std::memcpy(m_type, chunk.m_type, sizeof m_type);
  m_data = mem::MemoryAtomList(chunk.m_data);
  m_crc = chunk.m_crc;
  m_error = chunk.m_error;
}

void PngChunk::print(std::ostream& os) const
{
  os << "chunk: " << std::string(m_type, 4) << ", len: " << m_data.size() << ", crc: 0x" << std::hex << m_crc
     << std::dec;
}

bool PngChunk::equals(const PngChunk& other) const { return isType(other.m_type) && m_crc == other.m_crc; }

std::ostream& operator<<(std::ostream& os, const PngChunk& chunk)
{
  chunk.print(os);
  return os;
}

}  // namespace hx
