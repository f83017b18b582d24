#pragma once
// sl::JsonEscapeBits: 64 bytes of a JSON string at a time as bit masks, one
// bit per byte (bit i for byte i), and which of them a backslash escapes.
// For the scans that run over long strings (the framing of received texts,
// the check of a compact member); there only where the processor has SSE2,
// which every x86-64 one has. Header only, so that the scans inline it.
#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>

namespace sl {

class JsonEscapeBits {
public:
  // bytes[0, 64) must be readable.
  explicit JsonEscapeBits(const char* bytes)
  {
    for (int i = 0; i < 4; ++i) mParts[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
  }

  // The bytes equal to `c`.
  std::uint64_t equal(char c) const
  {
    const __m128i wanted = _mm_set1_epi8(c);
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i)
      bits |= std::uint64_t(std::uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(mParts[i], wanted)))) << (16 * i);
    return bits;
  }
  // The bytes below 0x20.
  std::uint64_t controls() const
  {
    const __m128i highest = _mm_set1_epi8(0x1F);
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i)
      bits |= std::uint64_t(std::uint16_t(
                  _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(mParts[i], highest), mParts[i]))))
              << (16 * i);
    return bits;
  }

  // The escaped bytes, given the backslashes: a byte is escaped when an odd
  // run of backslashes ends right before it. `carried`: the first byte is
  // escaped by the bytes before. `*carriesOn` tells the same of the byte
  // after the 64.
  static std::uint64_t escaped(std::uint64_t backslashes, bool carried, bool* carriesOn)
  {
    constexpr std::uint64_t cEven = 0x5555555555555555ull;
    const std::uint64_t first = carried ? 1u : 0u;
    // An escaped backslash starts no run.
    backslashes &= ~first;
    const std::uint64_t starts = backslashes & ~(backslashes << 1);
    // Adding a run's first bit to the run carries into the byte after it;
    // a run of odd length starts and ends (exclusive) on bits of unlike
    // parity.
    const std::uint64_t afterEvenStarts = (backslashes + (starts & cEven)) & ~backslashes;
    std::uint64_t afterOddStarts = 0;
    *carriesOn = __builtin_add_overflow(backslashes, starts & ~cEven, &afterOddStarts);
    afterOddStarts &= ~backslashes;
    return first | (afterEvenStarts & ~cEven) | (afterOddStarts & cEven);
  }

private:
  __m128i mParts[4];
};

}  // namespace sl
#endif
