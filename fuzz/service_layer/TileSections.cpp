// Sections of the binary tile format as a peer sends them: the first byte
// picks the layer (palette, true colour, DCT) and the delta flag, the next
// two bytes count the rectangles of the region and the map list's length,
// then come the rectangles (four bytes each: left, top, width, height in
// tiles, reaching past the receiver's grid), the map list and the payload.
// The reader must touch nothing outside the region, mark only tiles it
// stored, and leave the shared JPEG coder able to decode a good strip.
#include "FuzzLayered.h"

using namespace fuzz_layered;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 3 || size > 1 << 16) return 0;
  const auto layer = static_cast<LAYER>(data[0] % 3);
  const bool delta = (data[0] & 0x80) != 0;
  const unsigned rects = data[1] % 4;
  const unsigned mapLength = data[2];
  std::size_t at = 3;
  if (size < at + 4 * rects + mapLength) return 0;
  hx::Region region;
  for (unsigned i = 0; i < rects; ++i, at += 4) {
    const int left = data[at] % 12, top = data[at + 1] % 12;
    region.AddRect(hx::Rect(left, top, left + 1 + data[at + 2] % 8, top + 1 + data[at + 3] % 8));
  }
  hx::mem::MemoryAtomList map(data + at, mapLength);
  at += mapLength;
  hx::mem::MemoryAtomList payload(data + at, static_cast<unsigned>(size - at));

  auto receiver = filledReceiver();
  // The untouched copy is the same for every input: made once.
  static const auto before = filledReceiver();
  hx::BitArray changed;
  receiver->deserialize_nrv8_format(layer, region, delta, map, payload, changed);
  checkOutside(*before, *receiver, region, changed, layer);
  checkCoderServes();
  return 0;
}
