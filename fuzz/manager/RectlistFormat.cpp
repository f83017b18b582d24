// Rectangle lists as a peer sends them: reading must stop cleanly on any
// bytes, invent nothing, and what it reads must write back to the same list.
#include "graphic/RectlistFormat.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool fits16(std::int32_t v) { return v >= -32768 && v <= 32767; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > 1 << 20) return 0;
  hx::mem::MemoryAtomList in(data, static_cast<unsigned>(size));
  std::vector<hx::Rect> rects;
  const bool complete = hx::RectlistFormat::deserialize(in, rects);
  // Every rectangle costs at least one word of input.
  if (rects.size() * 2 > size || in.size() > size) std::abort();
  if (!complete) return 0;

  bool canonical = true;
  for (const hx::Rect& r : rects)
    canonical = canonical && r.left < r.right && r.top < r.bottom && fits16(r.left) && fits16(r.top) &&
                fits16(r.right) && fits16(r.bottom);
  if (!canonical) return 0;
  hx::mem::MemoryAtomList out;
  hx::RectlistFormat::serialize(rects.data(), rects.size(), out);
  std::vector<hx::Rect> again;
  if (!hx::RectlistFormat::deserialize(out, again) || again != rects || out.size() != 0) std::abort();
  return 0;
}
