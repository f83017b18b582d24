#include "bitmap_compression/PaletteTile.h"

#include "bitmap_compression/CpuFeatures.h"
#include "bitmap_compression/TileHash.h"
#include "bitmap_compression/ColorStamps.h"
#include "bitmap_compression/PixelBlend.h"
#include "bitmap_compression/PixelDescription.h"
#include "bitmap_compression/PixelMask.h"
#include "bitmap_compression/SortedPixelClouds.h"
#include "bitmap_compression/TrueColorTile.h"
#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace service::bmp_processing {

#if defined(NORVALE_X86_VECTORS)
namespace {

// A row's 16 slots as two vectors of eight (pixels 0-7, 8-15): the row's
// packed word (or words) in every lane, shifted by each pixel's place.
template <int G>
__attribute__((target("avx2"))) void rowSlotsAvx2(const std::uint32_t* indices, int y, __m256i& low, __m256i& high)
{
  if constexpr (G == 1) {
    // Two rows a word, the even row in the high half, one bit a pixel.
    const __m256i word = _mm256_set1_epi32(static_cast<int>(indices[y >> 1]));
    const __m256i first = _mm256_sub_epi32(_mm256_set1_epi32(31 - 16 * (y & 1)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i one = _mm256_set1_epi32(1);
    low = _mm256_and_si256(_mm256_srlv_epi32(word, first), one);
    high = _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_sub_epi32(first, _mm256_set1_epi32(8))), one);
  } else if constexpr (G == 2) {
    const __m256i word = _mm256_set1_epi32(static_cast<int>(indices[y]));
    const __m256i three = _mm256_set1_epi32(3);
    low = _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_setr_epi32(30, 28, 26, 24, 22, 20, 18, 16)), three);
    high = _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_setr_epi32(14, 12, 10, 8, 6, 4, 2, 0)), three);
  } else {
    const __m256i shifts = _mm256_setr_epi32(28, 24, 20, 16, 12, 8, 4, 0);
    const __m256i fifteen = _mm256_set1_epi32(15);
    low = _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(indices[2 * y])), shifts), fifteen);
    high =
        _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(indices[2 * y + 1])), shifts), fifteen);
  }
}

// The colours of a row's slots, looked up eight at a time in the slots'
// colours (two tables of eight for 16 slots); the see-through slot's pixels
// take the row below (or-ed with the alpha) when there is one.
template <int G>
__attribute__((target("avx2"))) void rowColoursAvx2(const std::uint32_t* indices, const std::uint32_t* colours, int y,
                                                    int seeThrough, const std::uint32_t* under, std::uint32_t alpha,
                                                    std::uint32_t* row)
{
  __m256i low, high;
  rowSlotsAvx2<G>(indices, y, low, high);
  __m256i first, second;
  if constexpr (G == 3) {
    const __m256i lowTable = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours));
    const __m256i highTable = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours + 8));
    const __m256i seven = _mm256_set1_epi32(7);
    first = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lowTable, low), _mm256_permutevar8x32_epi32(highTable, low),
                               _mm256_cmpgt_epi32(low, seven));
    second = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lowTable, high),
                                _mm256_permutevar8x32_epi32(highTable, high), _mm256_cmpgt_epi32(high, seven));
  } else {
    // Two or four colours; the lanes past them are never chosen.
    const __m128i few = G == 1 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(colours))
                               : _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours));
    const __m256i table = _mm256_inserti128_si256(_mm256_castsi128_si256(few), few, 1);
    first = _mm256_permutevar8x32_epi32(table, low);
    second = _mm256_permutevar8x32_epi32(table, high);
  }
  if (under != nullptr) {
    const __m256i slot = _mm256_set1_epi32(seeThrough), shownAlpha = _mm256_set1_epi32(static_cast<int>(alpha));
    const __m256i shownFirst = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(under)), shownAlpha);
    const __m256i shownSecond =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + 8)), shownAlpha);
    first = _mm256_blendv_epi8(first, shownFirst, _mm256_cmpeq_epi32(low, slot));
    second = _mm256_blendv_epi8(second, shownSecond, _mm256_cmpeq_epi32(high, slot));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), first);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 8), second);
}

// The whole tile over the layer below with the identity filter and every
// pixel selected, row by row straight into the destination: a row whose 16
// colours all have alpha 0 is stored as it is (blending gives such a colour
// back unchanged), any other row is blended pixel by pixel.
template <int G>
__attribute__((target("avx2"))) void paintTileAvx2(const std::uint32_t* indices, const std::uint32_t* colours,
                                                   int seeThrough, const std::uint32_t* under, int underStride,
                                                   std::uint32_t alpha, std::uint32_t* destination, int stride)
{
  alignas(32) std::uint32_t row[16];
  for (int y = 0; y < 16; ++y) {
    rowColoursAvx2<G>(indices, colours, y, seeThrough, under != nullptr ? under + static_cast<long>(underStride) * y : nullptr,
                      alpha, row);
    PixelBlend::blendRow16Avx2(destination + static_cast<long>(stride) * y, row);
  }
}

// The index bytes of sixteen pixels' slots (one a byte lane), stored.
__attribute__((target("avx2"))) inline void storeRecordBytes(unsigned char* at, __m128i lookup, __m128i slots)
{
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_shuffle_epi8(lookup, slots));
}

// Sixteen one-bit slots of a word: the word's byte for each lane (spread),
// the lane's bit tested.
__attribute__((target("avx2"))) inline __m128i bitSlots(__m128i word, __m128i spread)
{
  const __m128i bit = _mm_setr_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
  const __m128i b = _mm_shuffle_epi8(word, spread);
  return _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(b, bit), bit), _mm_set1_epi8(1));
}

// The record's 256 bytes from the packed slots, 32 pixels a step: each
// pixel's slot number in a byte lane (the leftmost pixel of a word in its
// most significant bits), then the slots' index bytes looked up sixteen at
// a time. The 128-bit shuffles are enough; the check is the file's AVX2 one.
template <int G>
__attribute__((target("avx2"))) void recordBytesAvx2(const std::uint32_t* words, const unsigned char* byteOf,
                                                     unsigned char* bytes)
{
  constexpr int kSlots = 1 << (1 << (G - 1));
  alignas(16) unsigned char table[16] = {};
  std::memcpy(table, byteOf, kSlots);
  const __m128i lookup = _mm_load_si128(reinterpret_cast<const __m128i*>(table));
  if constexpr (G == 1) {
    // One word, 32 pixels: the word's top byte first.
    const __m128i firstHalf = _mm_setr_epi8(3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2);
    const __m128i secondHalf = _mm_setr_epi8(1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int w = 0; w < 8; ++w) {
      const __m128i word = _mm_cvtsi32_si128(static_cast<int>(words[w]));
      storeRecordBytes(bytes + 32 * w, lookup, bitSlots(word, firstHalf));
      storeRecordBytes(bytes + 32 * w + 16, lookup, bitSlots(word, secondHalf));
    }
  } else if constexpr (G == 2) {
    // Two words, 32 pixels: the words' bytes from the top, four pixels a
    // byte, the pairs of bits taken apart and put back in pixel order.
    const __m128i reverse = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i three = _mm_set1_epi8(3);
    for (int w = 0; w < 16; w += 2) {
      const __m128i v = _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(words + w)), reverse);
      const __m128i s6 = _mm_and_si128(_mm_srli_epi16(v, 6), three), s4 = _mm_and_si128(_mm_srli_epi16(v, 4), three);
      const __m128i s2 = _mm_and_si128(_mm_srli_epi16(v, 2), three), s0 = _mm_and_si128(v, three);
      const __m128i front = _mm_unpacklo_epi8(s6, s4), back = _mm_unpacklo_epi8(s2, s0);
      storeRecordBytes(bytes + 16 * w, lookup, _mm_unpacklo_epi16(front, back));
      storeRecordBytes(bytes + 16 * w + 16, lookup, _mm_unpackhi_epi16(front, back));
    }
  } else {
    // Four words, 32 pixels: two pixels a byte, the high nibble first.
    const __m128i reverse = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    const __m128i fifteen = _mm_set1_epi8(15);
    for (int w = 0; w < 32; w += 4) {
      const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + w)), reverse);
      const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), fifteen), low = _mm_and_si128(v, fifteen);
      storeRecordBytes(bytes + 8 * w, lookup, _mm_unpacklo_epi8(high, low));
      storeRecordBytes(bytes + 8 * w + 16, lookup, _mm_unpackhi_epi8(high, low));
    }
  }
}

// The slots of 32 pixels (one a byte lane, below the tile's slot count), in
// pixel order, packed into the tile's words from chunk · 32 pixels on: the
// leftmost pixel in the most significant bits.
template <int G>
__attribute__((target("avx2"))) inline void packSlotsAvx2(__m256i slots, std::uint32_t* words, int chunk)
{
  if constexpr (G == 1) {
    // One word: the bytes reversed, each slot bit moved to its byte's top.
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12,
                                             11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m256i reversed = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(slots, reverse), 0x4e);
    words[chunk] = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(reversed, 7)));
  } else if constexpr (G == 2) {
    // Four slots a byte, in the low byte of each 32-bit lane.
    const __m256i pairs = _mm256_maddubs_epi16(slots, _mm256_set1_epi16(0x0104));
    const __m256i quads = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010010));
    const __m256i narrow = _mm256_packus_epi16(_mm256_packus_epi32(quads, quads), _mm256_packus_epi32(quads, quads));
    words[2 * chunk] = __builtin_bswap32(static_cast<std::uint32_t>(_mm256_extract_epi32(narrow, 0)));
    words[2 * chunk + 1] = __builtin_bswap32(static_cast<std::uint32_t>(_mm256_extract_epi32(narrow, 4)));
  } else {
    // Two slots a byte; the bytes of each word in big-endian order.
    const __m256i pairs = _mm256_maddubs_epi16(slots, _mm256_set1_epi16(0x0110));
    const __m256i narrow = _mm256_permute4x64_epi64(_mm256_packus_epi16(pairs, pairs), 0x08);
    const __m128i order = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words + 4 * chunk),
                     _mm_shuffle_epi8(_mm256_castsi256_si128(narrow), order));
  }
}

// A record's 256 bytes to packed slots, 32 bytes at a time: the bytes of the
// indices met so far are compared at once, and only a byte none of them
// matches (its first appearance) is looked at on its own. The slot rule is
// the scalar reader's. False when the record is refused; the arrays may
// then hold a part of it.
template <int G>
__attribute__((target("avx2"))) bool packRecordAvx2(const unsigned char* bytes, std::uint32_t* words,
                                                    std::uint32_t* entries, int& used, bool& seeThrough)
{
  constexpr int kSlots = 1 << (1 << (G - 1));
  unsigned char known[kSlots + 1], slotOfKnown[kSlots + 1];
  int count = 0, next = 0;
  for (int chunk = 0; chunk < 8; ++chunk) {
    const unsigned char* at = bytes + 32 * chunk;
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i hit = _mm256_setzero_si256(), slots = _mm256_setzero_si256();
    for (int i = 0; i < count; ++i) {
      const __m256i same = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(known[i])));
      hit = _mm256_or_si256(hit, same);
      slots = _mm256_or_si256(slots, _mm256_and_si256(same, _mm256_set1_epi8(static_cast<char>(slotOfKnown[i]))));
    }
    for (auto missing = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(hit)); missing != 0;) {
      const unsigned char b = at[__builtin_ctz(missing)];
      unsigned slot;
      if (b >= kColorTableSize) return false;
      if (b == kSeeThroughIndex) {
        slot = kSlots - 1;
        seeThrough = true;
        entries[kSlots - 1] = kSeeThroughIndex;
      } else {
        if (next == kSlots) return false;
        slot = static_cast<unsigned>(next);
        entries[next] = b;
        ++next;
      }
      known[count] = b;
      slotOfKnown[count] = static_cast<unsigned char>(slot);
      ++count;
      const __m256i same = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(b)));
      slots = _mm256_or_si256(slots, _mm256_and_si256(same, _mm256_set1_epi8(static_cast<char>(slot))));
      missing &= ~static_cast<std::uint32_t>(_mm256_movemask_epi8(same));
    }
    packSlotsAvx2<G>(slots, words, chunk);
  }
  used = next;
  return next <= kSlots - (seeThrough ? 1 : 0);
}

}  // namespace
#endif

// What CopyIn gives a pixel, by its cloud index: its palette cloud's slot
// (bits 0-7), and whether the pixel counts for its slot and whether the
// palette layer takes it.
constexpr std::uint32_t kCodeCounted = 0x100, kCodePalette = 0x200;

#if defined(NORVALE_X86_VECTORS)
namespace {

// CopyIn's pass over the pixels where every cloud index lies below 16, eight
// pixels at a time: each index's code from the 16 of codes, the lossy
// pixels the palette takes filled, the slots packed into words and counted
// into counts. False, with nothing but some lossy pixels filled (as the
// pass over each pixel fills them too), when an index lies elsewhere.
template <int G>
__attribute__((target("avx2,popcnt"))) bool codePixelsAvx2(const PixelDescription* pixels, const std::uint32_t* codes,
                                                           std::uint32_t* lossyPixels, std::uint32_t fillColour,
                                                           std::uint32_t* words, std::uint32_t* counts)
{
  constexpr int kSlots = 1 << (1 << (G - 1));
  static_assert(sizeof(PixelDescription) == 16 && offsetof(PixelDescription, cloudIndex) == 8,
                "a description's index is its third 32-bit lane");
  const __m256i lowCodes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes));
  const __m256i highCodes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + 8));
  const __m256i palette = _mm256_set1_epi32(static_cast<int>(kCodePalette)), fill = _mm256_set1_epi32(static_cast<int>(fillColour));
  const __m256i slotBits = _mm256_set1_epi32(0xff), beyond = _mm256_set1_epi32(~15);
  // The descriptions' lanes d0 d1 | d2 d3 … taken apart come out as pixels
  // 0 2 4 6 | 1 3 5 7.
  const __m256i inOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  __m256i outside = _mm256_setzero_si256();
  std::uint32_t counted[kSlots] = {};
  for (int chunk = 0; chunk < 8; ++chunk) {
    __m256i slots[4];
    std::uint32_t counting = 0;
    for (int q = 0; q < 4; ++q) {
      const int n = 32 * chunk + 8 * q;
      const auto* d = reinterpret_cast<const __m256i*>(pixels + n);
      const __m256i x01 = _mm256_unpackhi_epi32(_mm256_loadu_si256(d), _mm256_loadu_si256(d + 1));
      const __m256i x23 = _mm256_unpackhi_epi32(_mm256_loadu_si256(d + 2), _mm256_loadu_si256(d + 3));
      const __m256i index = _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(x01, x23), inOrder);
      const __m256i elsewhere = _mm256_and_si256(index, beyond);
      outside = _mm256_or_si256(outside, elsewhere);
      // Indices 8 to 15 (bit 3 moved to the sign) take the second table.
      const __m256i code = _mm256_castps_si256(
          _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(lowCodes, index)),
                           _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(highCodes, index)),
                           _mm256_castsi256_ps(_mm256_slli_epi32(index, 28))));
      // Only pixels whose index the codes cover are filled, as the pass
      // over each pixel would fill them.
      if (lossyPixels != nullptr)
        _mm256_maskstore_epi32(reinterpret_cast<int*>(lossyPixels + n),
                               _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_and_si256(code, palette), palette),
                                                _mm256_cmpeq_epi32(elsewhere, _mm256_setzero_si256())),
                               fill);
      counting |= static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(code, 23))))
                  << (8 * q);
      slots[q] = _mm256_and_si256(code, slotBits);
    }
    // The 32 slots as bytes in pixel order.
    const __m256i bytes = _mm256_permutevar8x32_epi32(
        _mm256_packus_epi16(_mm256_packus_epi32(slots[0], slots[1]), _mm256_packus_epi32(slots[2], slots[3])),
        inOrder);
    packSlotsAvx2<G>(bytes, words, chunk);
    for (int slot = 0; slot < kSlots; ++slot) {
      const auto same = static_cast<std::uint32_t>(
          _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(slot)))));
      counted[slot] += static_cast<std::uint32_t>(__builtin_popcount(same & counting));
    }
  }
  if (_mm256_testz_si256(outside, outside) == 0) return false;
  for (int slot = 0; slot < kSlots; ++slot) counts[slot] += counted[slot];
  return true;
}

}  // namespace
#endif

template <int G>
PaletteTile<G>::PaletteTile()
{
  std::memset(mIndices, 0, sizeof mIndices);
  std::memset(mColours, 0, sizeof mColours);
  std::memset(mEntries, 0, sizeof mEntries);
}

template <int G>
PaletteTile<G>::~PaletteTile()
{
  releaseFrom(slots());
}

template <int G>
auto PaletteTile<G>::slots() const -> Slots
{
  return Slots{const_cast<std::uint32_t*>(mColours), const_cast<std::uint32_t*>(mEntries), mUsedEntries,
               mSeeThroughSlot, 0, mAdaptivePalette.get(), mIndicesPending};
}

// Gives back what the tile held of an adaptive palette and clears it.
template <int G>
void PaletteTile<G>::makeEmpty()
{
  releaseFrom(slots());
  mAdaptivePalette = nullptr;
  mSeeThroughSlot = -1;
  mUsedEntries = 0;
  mIndicesPending = false;
  std::memset(mIndices, 0, sizeof mIndices);
  std::memset(mColours, 0, sizeof mColours);
  std::memset(mEntries, 0, sizeof mEntries);
}

// A row's slots are decoded into its 16 colours first, and the row is then
// stored whole (or pixel by pixel for a partly selected row): the packed
// slots and the mask are not looked at per pixel.
template <int G>
void PaletteTile<G>::rowColours(int y, const std::uint32_t* under, std::uint32_t alpha, std::uint32_t* colours) const
{
#if defined(NORVALE_X86_VECTORS)
  if (cpuHasAvx2()) {
    rowColoursAvx2<G>(mIndices, mColours, y, mSeeThroughSlot, under, alpha, colours);
    return;
  }
#endif
  if (under != nullptr) {
#pragma GCC unroll 16
    for (int x = 0; x < 16; ++x) {
      const int slot = slotOf(16 * y + x);
      const std::uint32_t own = mColours[slot], shown = under[x] | alpha;
      colours[x] = slot == mSeeThroughSlot ? shown : own;
    }
    return;
  }
#pragma GCC unroll 16
  for (int x = 0; x < 16; ++x) colours[x] = mColours[slotOf(16 * y + x)];
}

template <int G>
void PaletteTile<G>::CopyOut(std::uint32_t* destination, int stride, const TileMask& mask,
                             const hx::ColorFilter&) const
{
  const bool full = mask.isFull();
  if (!full && mask.isEmpty()) return;
  std::uint32_t row[16];
  for (int y = 0; y < 16; ++y) {
    const unsigned bits = full ? 0xffffu : mask.rowBits(y);
    if (bits == 0) continue;
    std::uint32_t* out = destination + static_cast<long>(stride) * y;
    rowColours(y, nullptr, 0, row);
    if (bits == 0xffffu) {
      std::memcpy(out, row, sizeof row);
      continue;
    }
    for (unsigned b = bits; b != 0; b &= b - 1) {
      const int x = __builtin_ctz(b);
      out[x] = row[x];
    }
  }
}

template <int G>
void PaletteTile<G>::CopyOut(std::uint32_t* destination, int stride, const std::uint32_t* second, int secondStride,
                             const TileMask& mask, const hx::ColorFilter& filter) const
{
  const bool full = mask.isFull();
  if (!full && mask.isEmpty()) return;
  const PixelBlend blend(filter);
  const std::uint32_t seeThroughAlpha = mSeeThroughSlot >= 0 ? mColours[mSeeThroughSlot] & 0xff000000u : 0;
  const bool below = mSeeThroughSlot >= 0 && second != nullptr;
#if defined(NORVALE_X86_VECTORS)
  if (full && blend.identity() && cpuHasAvx2()) {
    paintTileAvx2<G>(mIndices, mColours, mSeeThroughSlot, below ? second : nullptr, secondStride, seeThroughAlpha,
                     destination, stride);
    return;
  }
#endif
  std::uint32_t row[16];
  for (int y = 0; y < 16; ++y) {
    const unsigned bits = full ? 0xffffu : mask.rowBits(y);
    if (bits == 0) continue;
    std::uint32_t* out = destination + static_cast<long>(stride) * y;
    // The layer below shows through the see-through slot's pixels; its row
    // is read whole (it always holds 16 pixels) and picked from.
    rowColours(y, below ? second + static_cast<long>(secondStride) * y : nullptr, seeThroughAlpha, row);
    if (blend.identity()) {
      // A colour of alpha 0 covers the destination: a whole row of those is
      // the row itself.
      std::uint32_t alphas = 0;
      for (int x = 0; x < 16; ++x) alphas |= row[x];
      if (bits == 0xffffu && (alphas >> 24) == 0) {
        std::memcpy(out, row, sizeof row);
        continue;
      }
      for (unsigned b = bits; b != 0; b &= b - 1) {
        const int x = __builtin_ctz(b);
        PixelBlend::blend(out[x], row[x]);
      }
      continue;
    }
    for (unsigned b = bits; b != 0; b &= b - 1) {
      const int x = __builtin_ctz(b);
      blend.apply(out[x], row[x]);
    }
  }
}

template <int G>
bool PaletteTile<G>::equals(const MicroTile&, const TileMask&) const
{
  return true;
}

// The clone takes over the adaptive palette but counts no pixels, so that
// destroying it takes nothing out of the palette that the source still holds.
template <int G>
MicroTile* PaletteTile<G>::Clone() const
{
  auto* copy = new PaletteTile<G>;
  copy->mAdaptivePalette = mAdaptivePalette;
  copy->mSeeThroughSlot = mSeeThroughSlot;
  copy->mUsedEntries = mUsedEntries;
  copy->mIndicesPending = mIndicesPending;
  std::memcpy(copy->mIndices, mIndices, sizeof mIndices);
  std::memcpy(copy->mColours, mColours, sizeof mColours);
  for (int s = 0; s < kSlots; ++s) copy->mEntries[s] = MakeEntry(IndexOf(mEntries[s]), 0);
  return copy;
}

template <int G>
void PaletteTile<G>::UpdateHash(hx::Crc16& crc) const
{
  hashWords(crc, mIndices, kWords);
}

template <int G>
void PaletteTile<G>::serialize(hx::mem::MemoryAtomList& out) const
{
  // Each slot's byte once, then the pixels a packed word at a time.
  unsigned char byteOf[kSlots];
  for (int slot = 0; slot < kSlots; ++slot) byteOf[slot] = static_cast<unsigned char>(IndexOf(mEntries[slot]));
  unsigned char bytes[256];
#if defined(NORVALE_X86_VECTORS)
  if (cpuHasAvx2()) {
    recordBytesAvx2<G>(mIndices, byteOf, bytes);
    out.push_back(bytes, sizeof bytes);
    return;
  }
#endif
  for (int w = 0; w < kWords; ++w) {
    const std::uint32_t word = mIndices[w];
    for (int k = 0; k < kPixelsPerWord; ++k)
      bytes[w * kPixelsPerWord + k] = byteOf[(word >> (32 - kBitsPerPixel * (k + 1))) & (kSlots - 1)];
  }
  out.push_back(bytes, sizeof bytes);
}

template <int G>
bool PaletteTile<G>::deserialize(hx::mem::MemoryAtomList& in, const ColorTable& colours)
{
  makeEmpty();
  unsigned char bytes[256];
  if (in.size() < sizeof bytes) return false;
  in.pop_front(bytes, sizeof bytes);

  // One pass: slots in the order the indices first appear, the see-through
  // index taking the last, the pixels' slots packed a word at a time. Only a
  // first appearance checks anything: an index past the colour table, or
  // one real index more than the slots hold, refuses the record before
  // anything past the arrays is written; whether the real indices leave the
  // see-through slot free is known at the end. A refused record leaves the
  // tile empty. (A tile is decoded for every message it is in.)
  int used = 0;
  bool seeThrough = false;
#if defined(NORVALE_X86_VECTORS)
  const bool taken = cpuHasAvx2() ? packRecordAvx2<G>(bytes, mIndices, mEntries, used, seeThrough)
                                           : packRecord(bytes, used, seeThrough);
#else
  const bool taken = packRecord(bytes, used, seeThrough);
#endif
  if (!taken) {
    std::memset(mIndices, 0, sizeof mIndices);
    std::memset(mEntries, 0, sizeof mEntries);
    return false;
  }
  mUsedEntries = used;
  mSeeThroughSlot = seeThrough ? kSlots - 1 : -1;
  UpdateColorTable(colours);
  return true;
}

// The plain form of the record's one pass (the vector form does the same
// 32 bytes at a time); false where the record is refused, the arrays then
// partly written.
template <int G>
bool PaletteTile<G>::packRecord(const unsigned char* bytes, int& used, bool& seeThrough)
{
  constexpr unsigned char kUnseen = 0xff;
  unsigned char slotOfIndex[256];
  std::memset(slotOfIndex, kUnseen, sizeof slotOfIndex);
  int next = 0;
  bool refused = false;
  for (int w = 0; w < kWords && !refused; ++w) {
    std::uint32_t word = 0;
    for (int k = 0; k < kPixelsPerWord; ++k) {
      const unsigned char b = bytes[w * kPixelsPerWord + k];
      unsigned slot = slotOfIndex[b];
      if (slot == kUnseen) {
        if (b >= kColorTableSize) {
          refused = true;
          break;
        }
        if (b == kSeeThroughIndex) {
          slot = kSlots - 1;
          seeThrough = true;
          mEntries[kSlots - 1] = kSeeThroughIndex;
        } else {
          if (next == kSlots) {
            refused = true;
            break;
          }
          slot = static_cast<unsigned>(next);
          mEntries[next] = b;
          ++next;
        }
        slotOfIndex[b] = static_cast<unsigned char>(slot);
      }
      word |= static_cast<std::uint32_t>(slot) << (32 - kBitsPerPixel * (k + 1));
    }
    mIndices[w] = word;
  }
  used = next;
  return !refused && next <= kSlots - (seeThrough ? 1 : 0);
}

template <int G>
void PaletteTile<G>::SerializeRow(hx::mem::MemoryAtomList& out, int row) const
{
  if (row < 0 || row > 15) return;
  unsigned char bytes[16];
  for (int x = 0; x < 16; ++x) bytes[x] = static_cast<unsigned char>(IndexOf(mEntries[slotOf(16 * row + x)]));
  out.push_back(bytes, sizeof bytes);
}

template <int G>
bool PaletteTile<G>::CopyIn(TrueColorTile* lossy, const PixelDescription* pixels,
                            const hx::smart_ptr::SmartPtr<SortedPixelClouds>& adaptivePalette,
                            SortedPixelClouds& tileSet, std::uint32_t fillColour)
{
  if (adaptivePalette.get() == nullptr || pixels == nullptr) return false;
  int rated = 0;
  bool others = false;
  for (const auto& entry : tileSet.map()) {
    if (entry.second->mRating == PixelCloud::PALETTE_LAYER)
      ++rated;
    else
      others = true;
  }
  if (rated > kSlots - (others ? 1 : 0)) return false;

  makeEmpty();
  mAdaptivePalette = adaptivePalette;
  constexpr int last = kSlots - 1;
  int next = 0;
  for (auto& entry : tileSet.map()) {
    PixelCloud* cloud = entry.second;
    if (cloud->mRating == PixelCloud::PALETTE_LAYER) {
      mEntries[next] = MakeEntry(static_cast<std::uint32_t>(adaptivePalette->InsertPixelSet(*cloud)), 0);
      cloud->mTileLocalPosition = next;
      ++next;
    } else {
      mSeeThroughSlot = last;
      mEntries[last] = kSeeThroughIndex;
    }
  }
  std::uint32_t* lossyPixels = lossy != nullptr ? lossy->pixels() : nullptr;
  // What a pixel gets depends on its cloud index alone: its palette cloud's
  // slot, the see-through slot, or slot 0 uncounted. So it is worked out
  // once per index of the tile set (a tile's pixels found at most 256
  // clouds), packed as the slot with two flags, and the pixels take it a
  // packed word at a time. The slots' pixel counts come from a tally per
  // index, kept in two halves (even and odd pixels) so that a run of one
  // index does not wait on its own last increment.
  constexpr std::uint32_t kCounted = kCodeCounted, kPalette = kCodePalette;
  const auto codeOf = [&](int index) -> std::uint32_t {
    const PixelCloud* cloud = tileSet.cloudOfIndex(index);
    if (cloud != nullptr && cloud->mRating == PixelCloud::PALETTE_LAYER)
      return static_cast<std::uint32_t>(cloud->mTileLocalPosition & 0xff) | kCounted | kPalette;
    if (lossyPixels != nullptr && mSeeThroughSlot >= 0) return static_cast<std::uint32_t>(mSeeThroughSlot) | kCounted;
    return 0;
  };
  constexpr int kCodes = 256;
  const int coded = std::clamp(tileSet.nextIndex(), 0, kCodes);
  std::uint32_t counts[kSlots] = {};
#if defined(NORVALE_X86_VECTORS)
  // A tile set that handed out at most 16 indices, most of a screen's: the
  // codes of the first 16 indices (of those not handed out, what the set
  // answers for them) serve eight pixels at a time.
  constexpr int kVectorCodes = 16;
  if (coded <= kVectorCodes && cpuHasAvx2() && cpuHasPopcnt()) {
    std::uint32_t first[kVectorCodes];
    for (int index = 0; index < kVectorCodes; ++index) first[index] = codeOf(index);
    if (codePixelsAvx2<G>(pixels, first, lossyPixels, fillColour, mIndices, counts)) {
      for (int slot = 0; slot < kSlots; ++slot) mEntries[slot] += counts[slot] << 16;
      mUsedEntries = next;
      mIndicesPending = true;
      return true;
    }
  }
#endif
  std::uint32_t codes[kCodes];
  std::uint16_t tally[2][kCodes];
  for (int index = 0; index < coded; ++index) {
    codes[index] = codeOf(index);
    tally[0][index] = tally[1][index] = 0;
  }
  for (int w = 0; w < kWords; ++w) {
    std::uint32_t word = 0;
    // The pixels of a word with their shifts fixed.
#pragma GCC unroll 32
    for (int k = 0; k < kPixelsPerWord; ++k) {
      const int n = w * kPixelsPerWord + k;
      const int index = pixels[n].cloudIndex;
      std::uint32_t code;
      if (index >= 0 && index < coded) {
        code = codes[index];
        ++tally[k & 1][index];
      } else {
        code = codeOf(index);
        counts[code & 0xff] += (code & kCounted) != 0 ? 1u : 0u;
      }
      if (lossyPixels != nullptr && (code & kPalette) != 0) lossyPixels[n] = fillColour;
      word |= (code & 0xff) << (32 - kBitsPerPixel * (k + 1));
    }
    mIndices[w] = word;
  }
  for (int index = 0; index < coded; ++index)
    if ((codes[index] & kCounted) != 0) counts[codes[index] & 0xff] += tally[0][index] + tally[1][index];
  for (int slot = 0; slot < kSlots; ++slot) mEntries[slot] += counts[slot] << 16;
  mUsedEntries = next;
  mIndicesPending = true;
  return true;
}

template <int G>
bool PaletteTile<G>::ExchangeColorTable(const ColorTable& indexMap, const ColorTable& colours)
{
  if (!exchange(slots(), indexMap)) return false;
  UpdateColorTable(colours);
  return true;
}

template <int G>
void PaletteTile<G>::UpdateColorTable(const ColorTable& colours)
{
  update(slots(), colours);
}

template <int G>
std::uint16_t PaletteTile<G>::ExportColorTable(ColorTable& colours) const
{
  return exportTo(slots(), colours);
}

template <int G>
void PaletteTile<G>::FinishPaletteIndizes()
{
  finish(slots());
  if (mAdaptivePalette.get() != nullptr) mIndicesPending = false;
}

template <int G>
int PaletteTile<G>::SummarizePixels(PixelColorCount* counts) const
{
  return summarize(slots(), counts);
}

template class PaletteTile<1>;
template class PaletteTile<2>;
template class PaletteTile<3>;

}  // namespace service::bmp_processing
