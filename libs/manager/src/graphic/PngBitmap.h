#pragma once
// hx::PngBitmap: a PNG stream as a list of chunks in stream order.
//
// Writing: the signature when m_writeSignature is set, every chunk by its own
// serialize, then an IEND chunk when m_writeIEND is set.
//
// Reading takes the 8 signature bytes (not compared), then chunks until the
// buffer is empty or an IEND chunk was read (that chunk stays in the list,
// so a stream read and written back wants m_writeIEND off). IHDR, PLTE and
// tRNS chunks become their classes, the first IDAT an hx::IDAT holding the
// data of every later IDAT chunk too (those leave the list), any other
// chunk stays a plain chunk. The first chunk with an error (bad CRC,
// truncated, malformed) ends reading and its error becomes m_error; a stream
// shorter than its signature gives hx_WrongFormat. The image data are then
// inflated (an error there becomes m_error too).
//
// Not shared between threads; its users keep it on their stack.
#include "graphic/PngChunk.h"
#include "graphic/PngSignature.h"

#include <list>

namespace hx {

class PngBitmap {
public:
  PngBitmap() = default;
  PngBitmap(bool writeSignature, bool writeIEND) : m_writeSignature(writeSignature), m_writeIEND(writeIEND) {}
  virtual ~PngBitmap() = default;

  virtual void serialize(mem::MemoryAtomList& out) const;
  virtual void deserialize(mem::MemoryAtomList& in);
  // The same number of chunks, each pair equal by the first one's equals.
  bool equals(const PngBitmap& other) const;

  // The first chunk of a type as its class (empty when there is none).
  template <class T = PngChunk>
  SmartPtr<T> find(const char* type) const
  {
    for (const PngChunkPtr& c : m_chunks)
      if (c->isType(type)) return SmartPtr<T>(dynamic_cast<T*>(c.get()));
    return nullptr;
  }

  bool m_writeSignature = false;
  bool m_writeIEND = false;
  ErrorID m_error = NoError;
  PngSignature m_signature;
  std::list<PngChunkPtr> m_chunks;
};

}  // namespace hx
