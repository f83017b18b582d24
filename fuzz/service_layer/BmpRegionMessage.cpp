// "OnSetRegionEvent" as a peer may send it: compressor id, stream position,
// both regions (reaching past the codec's grid at times, across or down),
// the delta flag, both map lists and the payload, the latter sent raw or
// deflated by a fresh stream of ours (so that the section readers see what
// the bytes say). The content must survive it within the memory the codec allows,
// and afterwards still decode a good message of its own stream just as a
// content that never saw the bad one. With flag 8 the content relays to two
// subscribers (speed groups 0 and 4), so the peer's regions also size and
// fill the relay's management arrays.
#include "applicationsharing/BmpRelayTesting.h"

#include <cstdlib>
#include <optional>

using service::testing::BmpContent;
using service::testing::RegionMessage;
using service::testing::TileSender;
using namespace service::bmp_processing;

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
};

// The regions reach toward the grid's far edge (tiles 1900 to 2154) across
// (flag 16) or down, not both. The content and the relay's management
// arrays hold records for every tile and block of the box the regions span:
// near the far corner that is 550 MB to 700 MB under the address sanitizer
// and a second per input, and each edge's checks are reached from one
// direction as well.
hx::Region regionFrom(Reader& in, bool across)
{
  hx::Region region;
  const unsigned rects = in.byte() % 4;
  for (unsigned i = 0; i < rects; ++i) {
    const std::uint8_t x = in.byte(), y = in.byte(), w = in.byte(), h = in.byte();
    const int left = across && (x & 0x80) != 0 ? 1900 + (x & 0x7f) * 2 : x % 24;
    const int top = !across && (y & 0x80) != 0 ? 1900 + (y & 0x7f) * 2 : y % 24;
    region.AddRect(hx::Rect(left - (w & 0x40 ? 2 : 0), top, left + 1 + w % 16, top + 1 + h % 16));
  }
  return region;
}

// A good message of stream 7 and the hashes of the picture it makes in a
// content that saw nothing else: that content never changes, so its hashes
// are taken once rather than per input.
struct Good {
  Good()
  {
    hx::BitmapPtr frame(new hx::Bitmap(96, 64, false, 0x00ffffffu));
    for (int y = 3; y < 64; y += 6)
      for (int x = y % 5; x < 96; x += 7) frame->FillRect(hx::Rect(x, y, x + 2, y + 3), 0x00102030u + x);
    for (int y = 32; y < 64; ++y)
      for (int x = 48; x < 96; ++x) frame->row(y)[x] = static_cast<std::uint32_t>((x * 5) ^ (y * 3)) & 0xffffffu;
    message = sender.encode(*frame, frame->GetBounds(), 7);
    BmpContent reference;
    service::testing::feed(reference, message);
    for (LAYER layer : kCompared) hashes[layer] = reference.mBitmap.GetHash(layer, message.palette);
  }
  static constexpr LAYER kCompared[] = {PALETTE_LAYER, DCT_LAYER};
  TileSender sender;
  RegionMessage message;
  std::uint16_t hashes[LAYER_COUNT] = {};
};

}  // namespace

#if defined(NORVALE_LIBFUZZER)
// An input makes thousands of allocations (tile records, the relay's
// subscriber sets), and the address sanitizer walks and stores thirty frames
// of stack for each and for each free: about a tenth of an input's time.
// Two frames (the allocation call and the function making it) still name
// the record; every check stays, and the access a report is about keeps its
// full stack. The full allocation stacks of a finding come with its replay,
// or with ASAN_OPTIONS=malloc_context_size=30.
// The sanitizer clears the shadow of a large allocation (a region's tile
// arrays) by mapping fresh pages over it from 64 KB of shadow on, which the
// next access faults in again page by page; clearing it in place marks the
// same bytes addressable (and the rest poisoned) at a fifth less time per
// input, for a few MB more of resident shadow.
extern "C" const char* __asan_default_options()
{
  return "malloc_context_size=2:clear_shadow_mmap_threshold=1073741824";
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 4 || size > 1 << 16) return 0;
  static Good good;
  Reader in{data, size};
  RegionMessage m;
  m.compressorId = static_cast<int>(in.byte() % 11) - 1;
  const std::uint8_t flags = in.byte();
  m.delta = (flags & 1) != 0;
  if ((flags & 2) == 0) {
    for (int i = 0; i < 4; ++i) m.position |= static_cast<unsigned>(in.byte()) << (8 * i);
  }
  const bool across = (flags & 16) != 0;
  m.palette = regionFrom(in, across);
  m.dct = regionFrom(in, across);
  const unsigned paletteMap = in.byte(), dctMap = in.byte();
  const auto take = [&](hx::mem::MemoryAtomList& list, std::size_t n) {
    n = std::min(n, size - std::min(size, in.at));
    if (n != 0) list.push_back(data + in.at, static_cast<unsigned>(n));
    in.at += n;
  };
  take(m.paletteMap, paletteMap);
  take(m.dctMap, dctMap);
  take(m.payload, size);
  m.rawSize = m.payload.size();
  if ((flags & 4) != 0 && m.compressorId >= 0 && m.compressorId < 8) {
    // A payload deflated for real on a fresh stream: position 0.
    hx::CompressState stream;
    stream.initializeCompressionStates(1);
    m.position = 0;
    stream.deflate(m.payload);
  }

  BmpContent content;
  std::optional<service::testing::Bookkeeping> books;
  if ((flags & 8) != 0) {
    books.emplace(content, 32);
    books->add(1, 0);
    books->add(2, 4);
    books->place(hx::Rect(0, 0, 96, 64));
  }
  service::testing::feed(content, m);
  if (books) books->flush();
  service::testing::feed(content, good.message);
  if (books) books->flush();
  for (LAYER layer : Good::kCompared)
    if (content.mBitmap.GetHash(layer, good.message.palette) != good.hashes[layer]) std::abort();
  return 0;
}
