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
//
// The array always has kReadPad readable entries behind the last one held
// (zero or left over from earlier contents), so that a search may load four
// neighbouring entries at once and drop the ones past the end. A map of up
// to 16 entries has room for 16 more behind its capacity: an insertion moves
// a fixed 16 entries up by one place, those held and some past the end,
// rather than a count that varies from one insertion to the next (a branch
// that mispredicts on about every founding of a tile's cloud). Inserting
// beyond the capacity grows the array (the set never does).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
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

  // Entries past the end that may be read (not used) through a position.
  static constexpr std::size_t kReadPad = 4;

  // Room for capacity entries up front, so that the set never allocates
  // while it runs.
  explicit CloudMap(std::size_t capacity)
      : mCapacity(std::max<std::size_t>(capacity, 1)), mEntries(new Entry[roomFor(mCapacity)])
  {
  }
  CloudMap(const CloudMap&) = delete;
  CloudMap& operator=(const CloudMap&) = delete;

  iterator begin() { return mEntries.get(); }
  iterator end() { return mEntries.get() + mSize; }
  const_iterator begin() const { return mEntries.get(); }
  const_iterator end() const { return mEntries.get() + mSize; }
  std::size_t size() const { return mSize; }
  bool empty() const { return mSize == 0; }
  void clear() { mSize = 0; }

  // The first entry whose key is not below / above key. A tile's set of up
  // to 16 counts the keys below (not above) the key without a branch: the
  // halving search mispredicts about every other step on pixel colours.
  iterator lower_bound(std::uint32_t key)
  {
    if (mSize <= kCountedSize) return begin() + countKeys(key, 0);
    return begin() + halvingSearch(std::uint64_t{key});
  }
  iterator upper_bound(std::uint32_t key)
  {
    if (mSize <= kCountedSize) return begin() + countKeys(key, 1);
    return begin() + halvingSearch(std::uint64_t{key} + 1);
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
    const auto offset = static_cast<std::size_t>(at - begin());
    return insertAt(offset, key, 0, nullptr)->second;
  }
  // Maps the key to the cloud whose representative colour is colour.
  void insert(std::uint32_t key, std::uint32_t colour, PixelCloud* cloud)
  {
    const iterator at = lower_bound(key);
    if (at != end() && at->first == key) {
      *at = Entry{key, colour, cloud};
      return;
    }
    insertAt(static_cast<std::size_t>(at - begin()), key, colour, cloud);
  }
  // Maps an absent key whose lower bound the caller has found (offset,
  // from begin) to the cloud; returns the new entry.
  iterator insertAt(std::size_t offset, std::uint32_t key, std::uint32_t colour, PixelCloud* cloud)
  {
    if (mSize == mCapacity) grow();
    noteKey(offset, key);
    Entry* const entries = begin();
    if (mCapacity <= kCountedSize)
      moveSixteenUp(entries + offset, std::make_index_sequence<kCountedSize>());
    else
      moveUp(entries, offset, mSize);
    entries[offset] = Entry{key, colour, cloud};
    ++mSize;
    return entries + offset;
  }
  // Removes the entry; returns the position of the one that followed it.
  iterator erase(iterator at)
  {
    const auto offset = static_cast<std::size_t>(at - begin());
    forgetKey(offset);
    Entry* const entries = begin();
    for (std::size_t i = offset; i + 1 < mSize; ++i) entries[i] = entries[i + 1];
    --mSize;
    return entries + offset;
  }

  // Removes every entry whose flag is set (one flag per entry, in map
  // order; none before position first) and keeps the others in order: a
  // packing pass's merges leave the map at once.
  void eraseFlagged(const std::uint8_t* gone, std::size_t first = 0)
  {
    Entry* const entries = begin();
    std::size_t kept = std::min(first, mSize);
    // Every entry is copied down, and the place moves on past those kept:
    // no branch on the flags.
    for (std::size_t i = kept; i < mSize; ++i) {
      entries[kept] = entries[i];
      kept += gone[i] == 0 ? 1 : 0;
    }
    const std::size_t from = mSize <= kCountedSize ? std::min(first, mSize) : 0;
    mSize = kept;
    if (mSize <= kCountedSize)
      for (std::size_t i = from; i < mSize; ++i) mKeys[i] = entries[i].first;
  }

  // The entries whose key lies below key, for a map of up to 16 entries
  // (the lower bound's offset), without a branch.
  std::size_t countBelow(std::uint32_t key) const { return countKeys(key, 0); }
  // The entries whose key is not above key, likewise (the upper bound's).
  std::size_t countNotAbove(std::uint32_t key) const { return countKeys(key, 1); }
  // The map size up to which the two counts above may be asked.
  static constexpr std::size_t kCountedSize = 16;

private:
  // The entries whose key lies below bound (up to 2^32, so that the upper
  // bound of the largest key does not wrap), for a map of more than 16.
  // The adaptive palette is searched for most clouds a tile hands it, with
  // keys that follow no pattern: each halving step of a branching search
  // mispredicts about every other time, so the step is taken by a select.
  std::size_t halvingSearch(std::uint64_t bound) const
  {
    const Entry* base = mEntries.get();
    std::size_t length = mSize;
    while (length > 1) {
      const std::size_t half = length / 2;
      // The answer lies within [base, base + length]: past base + half when
      // that entry's key is below the bound, else at or before it.
      base = std::uint64_t{base[half].first} < bound ? base + half : base;
      length -= half;
    }
    // One entry is left (the map holds more than 16): the answer is it or
    // the place after it.
    return static_cast<std::size_t>(base - mEntries.get()) + (std::uint64_t{base->first} < bound ? 1 : 0);
  }
  // The entries whose key lies below key + equal (0 or 1), in 64 bits so
  // that key + 1 does not wrap. Up to 16 keys: the copy of the keys beside
  // the entries, a vector of four at a time.
  std::size_t countKeys(std::uint32_t key, std::uint64_t equal) const
  {
#if defined(__SSE2__)
    const std::size_t n = mSize;
    // Unsigned order through the signed compare: flip the top bits.
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i k = _mm_xor_si128(_mm_set1_epi32(static_cast<int>(key)), flip);
    // Bit i: key i lies above key (equal), or below it (not equal).
    unsigned marked = 0;
    for (std::size_t i = 0; i < kCountedSize; i += 4) {
      const __m128i keys = _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(mKeys + i)), flip);
      const __m128i chosen = equal != 0 ? _mm_cmpgt_epi32(keys, k) : _mm_cmpgt_epi32(k, keys);
      marked |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(chosen))) << i;
    }
    // The keys are in order: those below (not above) the key are the first
    // ones, those above the last ones; the count is where the run of the
    // first kind ends.
    const unsigned held = (1u << n) - 1u;
    const unsigned ends = (equal != 0 ? marked & held : ~marked & held) | (1u << n);
    return static_cast<std::size_t>(__builtin_ctz(ends));
#else
    const std::uint64_t bound = std::uint64_t{key} + equal;
    std::size_t n = 0;
    for (const Entry& e : *this) n += static_cast<std::size_t>(std::uint64_t{e.first} < bound);
    return n;
#endif
  }
  // The copy of the keys follows an insertion at offset and an erasure (the
  // map's first 16 entries; a larger map searches its entries).
  void noteKey(std::size_t offset, std::uint32_t key)
  {
    const std::size_t n = mSize;
    if (n >= kCountedSize) return;
    moveSixteenUp(mKeys + offset, std::make_index_sequence<kCountedSize>());
    mKeys[offset] = key;
  }
  void forgetKey(std::size_t offset)
  {
    const std::size_t n = mSize;
    if (n > kCountedSize) {
      // The map shrinks to the size whose keys are copied: copy them.
      if (n - 1 == kCountedSize)
        for (std::size_t i = 0, j = 0; i < n; ++i)
          if (i != offset) mKeys[j++] = mEntries[i].first;
      return;
    }
    for (std::size_t i = offset; i + 1 < n; ++i) mKeys[i] = mKeys[i + 1];
  }
  // The entries a map of the capacity allocates.
  static std::size_t roomFor(std::size_t capacity)
  {
    return capacity + (capacity <= kCountedSize ? kCountedSize : 0) + kReadPad;
  }
  // Moves values[0..15] to values[1..16], the highest first.
  template <class T, std::size_t... I>
  static void moveSixteenUp(T* values, std::index_sequence<I...>)
  {
    ((values[kCountedSize - I] = values[kCountedSize - 1 - I]), ...);
  }
  // Moves the values from..end−1 up by one place, from the top down. The
  // step is hidden from the optimiser, which would otherwise make the loop
  // a library memmove, whose call and size dispatch cost more than the
  // moves of a few entries.
  template <class T>
  static void moveUp(T* values, std::size_t from, std::size_t end)
  {
    for (std::size_t i = end; i > from;) {
      --i;
      asm("" : "+r"(i));
      values[i + 1] = values[i];
    }
  }
  void grow()
  {
    const std::size_t capacity = 2 * mCapacity;
    std::unique_ptr<Entry[]> entries(new Entry[roomFor(capacity)]);
    std::copy(begin(), end(), entries.get());
    mEntries = std::move(entries);
    mCapacity = capacity;
  }

  // The keys of a map of up to 16 entries, and room for the fixed move of
  // an insertion.
  alignas(16) std::uint32_t mKeys[2 * kCountedSize + 1] = {};
  std::size_t mSize = 0;
  std::size_t mCapacity;
  std::unique_ptr<Entry[]> mEntries;
};

}  // namespace service::bmp_processing
