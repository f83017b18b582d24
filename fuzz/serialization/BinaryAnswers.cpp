// Both answer payloads read from arbitrary bytes: refused when shorter than
// their size, otherwise read back to what writing them gives.
#include "mem/MemoryAtomList.h"
#include "transport/Channels/BinaryWireFormat.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  using Wire = sl::BinaryWireFormat;
  for (int kind = 0; kind < 2; ++kind) {
    hx::mem::MemoryAtomList payload(data, static_cast<unsigned>(size));
    Wire::Receipt receipt;
    const unsigned need = kind == 0 ? Wire::cAcknowledgeSize : Wire::cGreetingResponseSize;
    const hx::ErrorID result =
        kind == 0 ? Wire::takeAcknowledge(payload, &receipt) : Wire::takeGreetingResponse(payload, &receipt);
    if ((result == hx::NoError) != (size >= need)) __builtin_trap();
    if (result != hx::NoError) continue;
    hx::mem::MemoryAtomList again;
    if (kind == 0)
      Wire::appendAcknowledge(again, receipt.packageId, receipt.stamp);
    else
      Wire::appendGreetingResponse(again, receipt.packageId, receipt.stamp);
    std::string bytes;
    again.peek(bytes);
    const std::string original(reinterpret_cast<const char*>(data), need);
    // The greeting's constant byte is written as 1 whatever was read.
    for (std::size_t i = 0; i < need; ++i)
      if (!(kind == 1 && i == 2) && bytes[i] != original[i]) __builtin_trap();
  }
  return 0;
}
