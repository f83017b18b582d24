// Inflating a chained buffer of peer bytes: any stream, cut into slices at
// any places, must give an error or the output, never more output than the
// bound the caller set.
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <zlib.h>

namespace {

constexpr std::uint32_t kBound = 1u << 18;
const int kWindows[] = {14, 15, -15, 31};

// Deflates `plain` with the window the inflater will use.
std::string deflated(const std::string& plain, int windowBits)
{
  z_stream zs{};
  if (deflateInit2(&zs, 1, Z_DEFLATED, windowBits, 7, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&zs, plain.size()) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  zs.avail_in = static_cast<uInt>(plain.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 2 || size > 1 << 18) return 0;
  using hx::mem::MemoryAtomList;
  // First byte: the window (zlib, raw or gzip wrapping), flat or whole-list
  // reading, and whether the rest is the stream itself or the plain text of
  // a (possibly damaged) valid stream; second byte: where slices are cut.
  const unsigned mode = data[0];
  const unsigned cut = data[1] + 1u;
  const int windowBits = kWindows[mode % 4];
  std::string stream(reinterpret_cast<const char*>(data + 2), size - 2);
  if (mode & 8) {
    // Repeated plain text, so the output can pass the bound.
    std::string plain;
    const std::size_t target = static_cast<std::size_t>(data[1]) << 11;
    do plain += stream;
    while (!stream.empty() && plain.size() < target);
    stream = deflated(plain, windowBits);
    if ((mode & 16) && !stream.empty()) stream[cut % stream.size()] ^= static_cast<char>(mode | 1);
  }
  MemoryAtomList list;
  for (std::size_t at = 0; at < stream.size(); at += cut) {
    MemoryAtomList::TakeFreshMemoryAtomAllocator();
    const std::size_t n = stream.size() - at < cut ? stream.size() - at : cut;
    list.push_back(stream.data() + at, static_cast<unsigned>(n));
  }
  z_stream zs{};
  if (inflateInit2(&zs, windowBits) != Z_OK) return 0;
  if (mode & 4) {
    // Flat buffers, a small one at a time, until the input stops moving.
    unsigned char out[300];
    std::uint64_t total = 0;
    for (unsigned left = list.size() + 1; list.size() > 0 && list.size() < left && total < kBound;) {
      left = list.size();
      if (list.decompress(&zs, out, sizeof out, false) != hx::NoError) break;
      total += sizeof out - zs.avail_out;
    }
  } else {
    const hx::ErrorID rc = list.decompress(&zs, static_cast<int>(stream.size()), kBound);
    if (list.size() > kBound) std::abort();
    if (rc == hx::NoError && !list.check_integrity_now()) std::abort();
  }
  inflateEnd(&zs);
  return 0;
}
