// The message body header read from arbitrary bytes: either refused with
// the body untouched, or exactly 9 bytes taken and a stored part that lies
// within the body, a priority of 0 to 8 and an XML size below the limit.
#include "mem/MemoryAtomList.h"
#include "transport/Channels/BinaryWireFormat.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1) return 0;
  const bool inflates = (data[0] & 1) != 0;
  hx::mem::MemoryAtomList body(data + 1, static_cast<unsigned>(size - 1));
  sl::BinaryWireFormat::BodyHeader header;
  const hx::ErrorID result = sl::BinaryWireFormat::takeBodyHeader(body, inflates, &header, 1u << 20);
  if (result != hx::NoError) {
    if (body.size() != size - 1) __builtin_trap();
    return 0;
  }
  if (body.size() + sl::BinaryWireFormat::cBodyHeaderSize != size - 1) __builtin_trap();
  if (header.storedSize > body.size()) __builtin_trap();
  if (header.priority < 0 || header.priority > 8) __builtin_trap();
  if (header.xmlSize >= (1u << 20)) __builtin_trap();
  return 0;
}
