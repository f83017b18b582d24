// DCT strips through the shared JPEG coder: the first byte is the number of
// tiles the section announces for a one-row region of up to 16 positions,
// the rest is the payload of strips (the run code marks every position).
// Whatever the strips hold, nothing outside the region changes and the
// coder decodes a good strip afterwards.
#include "FuzzLayered.h"

using namespace fuzz_layered;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 1 || size > 1 << 16) return 0;
  const unsigned count = 1 + data[0] % 4;
  const unsigned char map[] = {static_cast<unsigned char>(count), 0, 0, 0, static_cast<unsigned char>(count - 1)};
  hx::mem::MemoryAtomList mapList(map, sizeof map);
  hx::mem::MemoryAtomList payload(data + 1, static_cast<unsigned>(size - 1));
  const hx::Region region(hx::Rect(1, 1, 1 + static_cast<int>(count), 2));

  auto receiver = filledReceiver();
  // The untouched copy is the same for every input: made once.
  static const auto before = filledReceiver();
  hx::BitArray changed;
  receiver->deserializeDctLayer(region, false, mapList, payload, changed);
  checkOutside(*before, *receiver, region, changed, DCT_LAYER);
  // The coder's own transcoding of whatever was stored works as well.
  receiver->TranscodeJpeg2TrueColor(hx::Rect(0, 0, kGrid, kGrid));
  checkCoderServes();
  return 0;
}
