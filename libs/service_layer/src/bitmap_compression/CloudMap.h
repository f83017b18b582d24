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

namespace service::bmp_processing {

class PixelCloud;

class CloudMap {
public:
  struct Entry {
    std::uint32_t first = 0;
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

  // The first entry whose key is not below / above key.
  iterator lower_bound(std::uint32_t key)
  {
    return std::lower_bound(begin(), end(), key, [](const Entry& e, std::uint32_t k) { return e.first < k; });
  }
  iterator upper_bound(std::uint32_t key)
  {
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
    return mEntries.insert(mEntries.begin() + offset, Entry{key, nullptr})->second;
  }
  // Removes the entry; returns the position of the one that followed it.
  iterator erase(iterator at)
  {
    const auto offset = at - begin();
    mEntries.erase(mEntries.begin() + offset);
    return begin() + offset;
  }

private:
  std::vector<Entry> mEntries;
};

}  // namespace service::bmp_processing
