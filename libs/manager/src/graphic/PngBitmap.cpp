#include "graphic/PngBitmap.h"

#include "graphic/IDAT.h"
#include "graphic/IEND.h"
#include "graphic/IHDR.h"
#include "graphic/PLTE.h"
#include "graphic/tRNS.h"

namespace hx {

void PngBitmap::serialize(mem::MemoryAtomList& out) const
{
  if (m_writeSignature) m_signature.serialize(out);
  for (const PngChunkPtr& chunk : m_chunks) chunk->serialize(out);
  if (m_writeIEND) IEND().serialize(out);
}

void PngBitmap::deserialize(mem::MemoryAtomList& in)
{
  m_chunks.clear();
  m_error = NoError;
  if (in.size() < sizeof PngSignature::cSignature) {
    m_error = hx_WrongFormat;
    in.pop_front(in.size());
    return;
  }
  m_signature.deserialize(in);
  SmartPtr<IHDR> header;
  SmartPtr<IDAT> image;
  while (!in.empty()) {
    PngChunkPtr chunk(new PngChunk());
    chunk->deserialize(in);
    m_chunks.push_back(chunk);
    PngChunkPtr& entry = m_chunks.back();
    if (chunk->isType("IEND")) break;
    if (chunk->isType("IHDR")) {
      header = new IHDR(*chunk);
      entry = header;
    } else if (chunk->isType("PLTE")) {
      entry = new PLTE(*chunk);
    } else if (chunk->isType("tRNS")) {
      entry = new tRNS(header ? PNG_COLORTYPE(header->colortype) : PNG_INDEXED, *chunk);
    } else if (chunk->isType("IDAT") && !image) {
      image = new IDAT(*chunk, header);
      entry = image;
    } else if (chunk->isType("IDAT") && chunk->m_error == NoError) {
      image->appendCompressed(chunk->m_data);
      m_chunks.pop_back();
      continue;
    }
    if (entry->m_error != NoError) {
      m_error = entry->m_error;
      break;
    }
  }
  if (image) merge(&m_error, image->decompress());
}

bool PngBitmap::equals(const PngBitmap& other) const
{
  if (m_chunks.size() != other.m_chunks.size()) return false;
  auto b = other.m_chunks.begin();
  for (const PngChunkPtr& a : m_chunks)
    if (!a->equals(**b++)) return false;
  return true;
}

}  // namespace hx
