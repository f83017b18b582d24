#pragma once
// service::bmp_processing::CloudMap: the ordered map from colour key to
// cloud of a cloud set (SortedPixelClouds), kept as one sorted array. A set
// holds at most its capacity of clouds (16 for a tile, 253 for a palette),
// and every pixel of a tile looks its cloud up here: a binary search and a
// short walk over neighbouring entries in one or two cache lines beat the
// node hops of a tree, and founding or merging a cloud moves a few entries
// instead of allocating or freeing a node.
//
// Positions are pointers into the array: an insertion or erasure moves the
// entries behind it, so a position held across either is stale (the set's
// own code re-derives its positions after a merge). One key per entry.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace service::bmp_processing {

class PixelCloud;

class CloudMap {
public:
  // colour: the cloud's representative colour, which never changes while
  // the cloud is mapped, kept beside the key so that the nearest-cloud
  // search and the packing pass compare colours without a hop to the cloud
  // (in the 16 bytes the pointer's alignment leaves anyway). Set by insert;
  // an entry made through operator[] holds 0 until insert overwrites it.
  struct Entry {
    std::uint32_t first = 0;
    std::uint32_t colour = 0;
    PixelCloud* second = nullptr;
  };
  using iterator = Entry*;
  using const_iterator = const Entry*;

  // Room for capacity entries up front, so that the set never allocates
  // while it runs.
  explicit CloudMap(std::size_t capacity) { mEntries.reserve(capacity); }

  iterator begin() { return mEntries.data(); }
  iterator end() { return mEntries.data() + mEntries.size(); }
  const_iterator begin() const { return mEntries.data(); }
  const_iterator end() const { return mEntries.data() + mEntries.size(); }
  std::size_t size() const { return mEntries.size(); }
  bool empty() const { return mEntries.empty(); }
  void clear() { mEntries.clear(); }

  // The first entry whose key is not below / above key. A tile's set of up
  // to 16 counts the keys below (not above) the key without a branch: the
  // halving search mispredicts about every other step on pixel colours.
  iterator lower_bound(std::uint32_t key)
  {
    if (mEntries.size() <= kCountedSize) return begin() + countKeys(key, 0);
    return std::lower_bound(begin(), end(), key, [](const Entry& e, std::uint32_t k) { return e.first < k; });
  }
  iterator upper_bound(std::uint32_t key)
  {
    if (mEntries.size() <= kCountedSize) return begin() + countKeys(key, 1);
    return std::upper_bound(begin(), end(), key, [](std::uint32_t k, const Entry& e) { return k < e.first; });
  }
  iterator find(std::uint32_t key)
  {
    const iterator at = lower_bound(key);
    return at != end() && at->first == key ? at : end();
  }
  // The cloud of the key, an entry with no cloud inserted when absent.
  PixelCloud*& operator[](std::uint32_t key)
  {
    const iterator at = lower_bound(key);
    if (at != end() && at->first == key) return at->second;
    const auto offset = at - begin();
    noteKey(static_cast<std::size_t>(offset), key);
    return mEntries.insert(mEntries.begin() + offset, Entry{key, 0, nullptr})->second;
  }
  // Maps the key to the cloud whose representative colour is colour.
  void insert(std::uint32_t key, std::uint32_t colour, PixelCloud* cloud)
  {
    const iterator at = lower_bound(key);
    if (at != end() && at->first == key) {
      *at = Entry{key, colour, cloud};
      return;
    }
    const auto offset = at - begin();
    noteKey(static_cast<std::size_t>(offset), key);
    mEntries.insert(mEntries.begin() + offset, Entry{key, colour, cloud});
  }
  // Removes the entry; returns the position of the one that followed it.
  iterator erase(iterator at)
  {
    const auto offset = at - begin();
    forgetKey(static_cast<std::size_t>(offset));
    mEntries.erase(mEntries.begin() + offset);
    return begin() + offset;
  }

private:
  static constexpr std::size_t kCountedSize = 16;
  // The entries whose key lies below key + equal (0 or 1), in 64 bits so
  // that key + 1 does not wrap. Up to 16 keys: the copy of the keys beside
  // the entries, a vector of four at a time.
  std::size_t countKeys(std::uint32_t key, std::uint64_t equal) const
  {
#if defined(__SSE2__)
    const std::size_t n = mEntries.size();
    // Unsigned order through the signed compare: flip the top bits.
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i k = _mm_xor_si128(_mm_set1_epi32(static_cast<int>(key)), flip);
    // Bit i: key i lies above key (equal), or below it (not equal); the
    // bits past the held keys are dropped.
    unsigned marked = 0;
    for (std::size_t i = 0; i < kCountedSize; i += 4) {
      const __m128i keys = _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(mKeys + i)), flip);
      const __m128i chosen = equal != 0 ? _mm_cmpgt_epi32(keys, k) : _mm_cmpgt_epi32(k, keys);
      marked |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(chosen))) << i;
    }
    const auto count = static_cast<std::size_t>(bitCount16(marked & ((1u << n) - 1u)));
    return equal != 0 ? n - count : count;
#else
    const std::uint64_t bound = std::uint64_t{key} + equal;
    std::size_t n = 0;
    for (const Entry& e : mEntries) n += static_cast<std::size_t>(std::uint64_t{e.first} < bound);
    return n;
#endif
  }
  // The set bits of 16, inline (the portable build has no popcount
  // instruction, and the library call costs more than the count).
  static unsigned bitCount16(unsigned v)
  {
    v = v - ((v >> 1) & 0x5555u);
    v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
    v = (v + (v >> 4)) & 0x0f0fu;
    return (v + (v >> 8)) & 0x1fu;
  }
  // The copy of the keys follows an insertion at offset and an erasure (the
  // map's first 16 entries; a larger map searches its entries).
  void noteKey(std::size_t offset, std::uint32_t key)
  {
    const std::size_t n = mEntries.size();
    if (n >= kCountedSize) return;
    for (std::size_t i = n; i > offset; --i) mKeys[i] = mKeys[i - 1];
    mKeys[offset] = key;
  }
  void forgetKey(std::size_t offset)
  {
    const std::size_t n = mEntries.size();
    if (n > kCountedSize) {
      // The map shrinks to the size whose keys are copied: copy them.
      if (n - 1 == kCountedSize)
        for (std::size_t i = 0, j = 0; i < n; ++i)
          if (i != offset) mKeys[j++] = mEntries[i].first;
      return;
    }
    for (std::size_t i = offset; i + 1 < n; ++i) mKeys[i] = mKeys[i + 1];
  }

  alignas(16) std::uint32_t mKeys[kCountedSize] = {};
  std::vector<Entry> mEntries;
};

}  // namespace service::bmp_processing
