// The true-colour PNG reader of the web format: the first byte gives the
// rectangle (width and height in tiles, 1 to 4 each, at (1, 1)), the rest is
// the PNG. An image that is not RGB of exactly 16 × the rectangle is refused;
// nothing outside the rectangle changes.
#include "FuzzLayered.h"

using namespace fuzz_layered;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 1 || size > 1 << 18) return 0;
  const int width = 1 + data[0] % 4, height = 1 + (data[0] >> 2) % 4;
  const hx::Rect rect(1, 1, 1 + width, 1 + height);
  hx::mem::MemoryAtomList source(data + 1, static_cast<unsigned>(size - 1));
  auto receiver = filledReceiver();
  // The untouched copy is the same for every input: made once.
  static const auto before = filledReceiver();
  hx::BitArray changed;
  receiver->deserializeTrueColorLayerFromPng(rect, source, changed);
  checkOutside(*before, *receiver, hx::Region(rect), changed, TRUECOLOR_LAYER);
  return 0;
}
