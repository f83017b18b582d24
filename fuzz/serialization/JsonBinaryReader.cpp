// Binary values of received JSON texts: any text, and the texts of valid
// streams with damage, must decode to a block no larger than the bound or
// raise the decode error, never another failure.
#include "mem/MemoryAtomList.h"
#include "presentation/JsonBinary.h"
#include "presentation/JsonError.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::uint32_t kBound = 1u << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 2) return 0;
  // First byte: whether the rest is the text itself or the plain bytes of a
  // valid value, repeated to pass the bound and then damaged at the place
  // the second byte names.
  const unsigned mode = data[0];
  const unsigned place = data[1];
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  if (mode & 1) {
    // As many copies of the text as reach the target, made by doubling: one
    // append per copy cost more than the decoding when the text is short.
    const std::size_t target = (mode & 2) ? kBound + 1 : text.size();
    const std::size_t copies = text.empty() ? 1 : std::max<std::size_t>(1, (target + text.size() - 1) / text.size());
    const std::size_t total = copies * text.size();
    std::string plain = text;
    plain.reserve(total);
    while (!plain.empty() && plain.size() * 2 <= total) plain += plain;
    plain.append(plain, 0, total - plain.size());
    text = sl::JsonBinary::encode(hx::mem::MemoryAtomList(plain.data(), static_cast<unsigned>(plain.size())));
    if ((mode & 4) && !text.empty()) text[place % text.size()] ^= static_cast<char>(mode);
    if ((mode & 8) && !text.empty()) text.resize(place % text.size());
  }
  try {
    const hx::mem::MemoryAtomList block = sl::JsonBinary::decode(text, kBound);
    if (block.size() > kBound) std::abort();
  } catch (const sl::JsonDecodeError&) {
  }
  return 0;
}
