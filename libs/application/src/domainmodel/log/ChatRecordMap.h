#pragma once
// application::dm::ChatRecordMap: the ordered map of a chat record, from
// (time, sender name) to the posting, with std::map's interface and value
// semantics, its entries shared between copies until one of them changes.
// A chat record is copied whole at every step that follows a chat (the
// chat's record to its read model, the read model's to a pane), and most
// copies are only read and dropped: sharing makes each copy and its release
// cost the same whatever the record holds.
//
// The entries lie in one array in key order, so that a walk over a record
// of thousands of postings reads memory in sequence instead of waiting at
// each tree node for the next, and a copy of shared entries is one pass.
// Entering a key before the last one moves the entries after it: a record
// is filled in key order; an unordered run goes through the range insert
// or assignSorted, which merge in one pass.
//
// Every operation that may change the entries (each non-const member,
// including begin, find and operator[], which hand out ways to change
// them) first gives this map entries of its own when another copy shares
// them; the other copies keep theirs. So reading a map that is not const
// through a non-const member copies shared entries: read shared maps
// through a const reference. An iterator, a reference or a node taken from
// this map serves until the next change of the map, and a change made
// through it must not come after the map was copied since (the copy would
// see it); take it anew after copying.
//
// A reader that follows a map can note where it stands (mark) and learn
// later, without walking the entries, whether the map has since only grown
// at its end (onlyAppendedSince).
//
// Thread rule: one map is used on one thread at a time, as a std::map; two
// copies, sharing their entries, may be used on two threads at once (the
// count of sharers is atomic, and entries are changed only by their one
// owner).
#include "delegate/SmartPtr.h"
#include "domainmodel/log/Posting.h"
#include "domainmodel/values/DateTime.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace application::dm {

using ChatRecordKey = std::pair<DateTime, std::string>;

struct ChatRecordKeyOrder {
  bool operator()(const ChatRecordKey& a, const ChatRecordKey& b) const
  {
    if (a.first.totalMs() != b.first.totalMs()) return a.first.totalMs() < b.first.totalMs();
    return a.second < b.second;
  }
};

class ChatRecordMap {
public:
  using key_type = ChatRecordKey;
  using mapped_type = SmartPtr<Posting>;
  // The key is not const, as the entries lie in one array that moves them;
  // changing a key through an iterator breaks the order: do not.
  using value_type = std::pair<ChatRecordKey, SmartPtr<Posting>>;
  using Map = std::vector<value_type>;
  using size_type = Map::size_type;
  using difference_type = Map::difference_type;
  using key_compare = ChatRecordKeyOrder;
  using iterator = Map::iterator;
  using const_iterator = Map::const_iterator;
  using reverse_iterator = Map::reverse_iterator;
  using const_reverse_iterator = Map::const_reverse_iterator;

  // An entry taken out of a map (extract), to be entered again, as a map
  // node is.
  class node_type {
  public:
    node_type() = default;
    bool empty() const noexcept { return !mEntry.has_value(); }
    explicit operator bool() const noexcept { return !empty(); }
    key_type& key() { return mEntry->first; }
    const key_type& key() const { return mEntry->first; }
    mapped_type& mapped() { return mEntry->second; }
    const mapped_type& mapped() const { return mEntry->second; }

  private:
    friend class ChatRecordMap;
    explicit node_type(value_type&& entry) : mEntry(std::move(entry)) {}
    std::optional<value_type> mEntry;
  };
  struct insert_return_type {
    iterator position;
    bool inserted;
    node_type node;
  };

  ChatRecordMap() noexcept = default;
  ChatRecordMap(const ChatRecordMap& other) noexcept;
  ChatRecordMap(ChatRecordMap&& other) noexcept : mShared(std::exchange(other.mShared, nullptr)) {}
  ChatRecordMap& operator=(const ChatRecordMap& other) noexcept;
  ChatRecordMap& operator=(ChatRecordMap&& other) noexcept;
  ~ChatRecordMap();

  // Reading; shares on.
  const_iterator begin() const noexcept { return entries().begin(); }
  const_iterator end() const noexcept { return entries().end(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  const_reverse_iterator rbegin() const noexcept { return entries().rbegin(); }
  const_reverse_iterator rend() const noexcept { return entries().rend(); }
  const_reverse_iterator crbegin() const noexcept { return rbegin(); }
  const_reverse_iterator crend() const noexcept { return rend(); }
  bool empty() const noexcept { return entries().empty(); }
  size_type size() const noexcept { return entries().size(); }
  const_iterator find(const key_type& key) const;
  size_type count(const key_type& key) const { return find(key) != cend() ? 1 : 0; }
  bool contains(const key_type& key) const { return find(key) != cend(); }
  const_iterator lower_bound(const key_type& key) const;
  const_iterator upper_bound(const key_type& key) const;
  const mapped_type& at(const key_type& key) const;
  key_compare key_comp() const { return key_compare(); }

  // Ways to change the entries; each makes them this map's own first.
  iterator begin() { return own().begin(); }
  iterator end() { return own().end(); }
  reverse_iterator rbegin() { return own().rbegin(); }
  reverse_iterator rend() { return own().rend(); }
  iterator find(const key_type& key) { return mine(std::as_const(*this).find(key)); }
  iterator lower_bound(const key_type& key) { return mine(std::as_const(*this).lower_bound(key)); }
  iterator upper_bound(const key_type& key) { return mine(std::as_const(*this).upper_bound(key)); }
  mapped_type& at(const key_type& key);
  mapped_type& operator[](const key_type& key) { return try_emplace(key).first->second; }
  mapped_type& operator[](key_type&& key) { return try_emplace(std::move(key)).first->second; }

  template <class... Args>
  std::pair<iterator, bool> emplace(Args&&... args)
  {
    return enter(value_type(std::forward<Args>(args)...));
  }
  template <class... Args>
  iterator emplace_hint(const_iterator hint, Args&&... args)
  {
    return enter(hint, value_type(std::forward<Args>(args)...));
  }
  template <class K, class... Args>
  std::pair<iterator, bool> try_emplace(K&& key, Args&&... args)
  {
    const const_iterator at = std::as_const(*this).lower_bound(key);
    if (holdsAt(at, key)) return {mine(at), false};
    return {placed(at, value_type(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                                  std::forward_as_tuple(std::forward<Args>(args)...))),
            true};
  }
  template <class K, class M>
  std::pair<iterator, bool> insert_or_assign(K&& key, M&& mapped)
  {
    const const_iterator at = std::as_const(*this).lower_bound(key);
    if (holdsAt(at, key)) {
      const iterator held = mine(at);
      held->second = std::forward<M>(mapped);
      return {held, false};
    }
    return {placed(at, value_type(std::forward<K>(key), std::forward<M>(mapped))), true};
  }
  template <class K, class M>
  iterator insert_or_assign(const_iterator hint, K&& key, M&& mapped)
  {
    if (fits(hint, key)) return placed(hint, value_type(std::forward<K>(key), std::forward<M>(mapped)));
    return insert_or_assign(std::forward<K>(key), std::forward<M>(mapped)).first;
  }
  std::pair<iterator, bool> insert(const value_type& value) { return enter(value_type(value)); }
  std::pair<iterator, bool> insert(value_type&& value) { return enter(std::move(value)); }
  iterator insert(const_iterator hint, const value_type& value) { return enter(hint, value_type(value)); }
  // Enters every entry whose key this map lacks, the first of equal keys
  // staying, as one insert after the other would; in one pass over the
  // entries, and without copying shared ones when none is entered.
  template <class InputIt>
  void insert(InputIt first, InputIt last)
  {
    Map added;
    for (; first != last; ++first)
      if (!contains(first->first)) added.emplace_back(first->first, first->second);
    if (added.empty()) return;
    std::stable_sort(added.begin(), added.end(), entryOrder);
    added.erase(std::unique(added.begin(), added.end(),
                            [](const value_type& a, const value_type& b) { return !entryOrder(a, b); }),
                added.end());
    mergeIn(std::move(added), false);
  }
  insert_return_type insert(node_type&& node);

  // Enters entries sorted by key, keys distinct, in one pass: a key this
  // map holds keeps its key and takes the entry's posting, as
  // insert_or_assign does.
  void assignSorted(Map&& sorted) { mergeIn(std::move(sorted), true); }

  size_type erase(const key_type& key);
  iterator erase(const_iterator position);
  iterator erase(iterator position) { return erase(const_iterator(position)); }
  iterator erase(const_iterator first, const_iterator last);
  node_type extract(const key_type& key);
  node_type extract(const_iterator position);
  // Lets go of the entries without copying shared ones.
  void clear() noexcept;
  void swap(ChatRecordMap& other) noexcept { std::swap(mShared, other.mShared); }

  friend bool operator==(const ChatRecordMap& a, const ChatRecordMap& b)
  {
    return a.mShared == b.mShared || a.entries() == b.entries();
  }
  friend bool operator!=(const ChatRecordMap& a, const ChatRecordMap& b) { return !(a == b); }

  // Whether this map and `other` share their entries (a copy not changed
  // since); for tests and measurements.
  bool sharesWith(const ChatRecordMap& other) const noexcept { return mShared != nullptr && mShared == other.mShared; }

  // Where a reader of this map stands.
  struct Mark {
    std::uint64_t entries = 0;
    std::uint64_t rewrites = 0;
    size_type size = 0;
  };
  Mark mark() const noexcept;
  // True only when this map holds, or shares, the entries that `mark` was
  // taken of, and since then entries were entered after the last key only:
  // the first mark.size keys are those of then. False tells nothing (the
  // entries may have been copied, or changed anywhere).
  bool onlyAppendedSince(const Mark& mark) const noexcept;

private:
  struct Shared {
    Shared();
    explicit Shared(const Map& from);
    std::atomic<long> sharers{1};
    // Tells these entries from any others made in this process.
    const std::uint64_t id;
    // Changes of the keys other than an entry after the last key.
    std::uint64_t rewrites = 0;
    Map map;
  };

  static bool entryOrder(const value_type& a, const value_type& b) { return key_compare()(a.first, b.first); }
  // Whether `at`, the first entry not below `key`, is the key's own.
  bool holdsAt(const_iterator at, const key_type& key) const { return at != cend() && !key_compare()(key, at->first); }

  // Whether `key` belongs right before `hint` and is not held.
  bool fits(const_iterator hint, const key_type& key) const
  {
    const key_compare less;
    return (hint == cend() || less(key, hint->first)) && (hint == cbegin() || less(std::prev(hint)->first, key));
  }
  // Enters `value` unless its key is held.
  std::pair<iterator, bool> enter(value_type&& value);
  iterator enter(const_iterator hint, value_type&& value);
  // Puts `value` before `at`, a place in the entries before (its key's
  // place, the key not held), and counts the change.
  iterator placed(const_iterator at, value_type&& value);
  // The entry of this map's own entries at the place of `at`, a place in
  // the entries before.
  iterator mine(const_iterator at);
  void mergeIn(Map&& sorted, bool assign);

  const Map& entries() const noexcept;
  // The entries, this map's own: new ones when there were none, a copy
  // when others share them.
  Map& own();
  void release() noexcept;

  // Null while the map has never held an entry since its making or clear.
  Shared* mShared = nullptr;
};

inline void swap(ChatRecordMap& a, ChatRecordMap& b) noexcept { a.swap(b); }

}  // namespace application::dm
