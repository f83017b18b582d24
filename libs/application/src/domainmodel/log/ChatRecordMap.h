#pragma once
// application::dm::ChatRecordMap: the ordered map of a chat record, from
// (time, sender name) to the posting, with std::map's interface and value
// semantics, its entries shared between copies until one of them changes.
// A chat record is copied whole at every step that follows a chat (the
// chat's record to its read model, the read model's to a pane), and most
// copies are only read and dropped: sharing makes each copy and its release
// cost the same whatever the record holds.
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

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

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
  using Map = std::map<ChatRecordKey, SmartPtr<Posting>, ChatRecordKeyOrder>;
  using key_type = Map::key_type;
  using mapped_type = Map::mapped_type;
  using value_type = Map::value_type;
  using size_type = Map::size_type;
  using difference_type = Map::difference_type;
  using key_compare = Map::key_compare;
  using iterator = Map::iterator;
  using const_iterator = Map::const_iterator;
  using reverse_iterator = Map::reverse_iterator;
  using const_reverse_iterator = Map::const_reverse_iterator;
  using node_type = Map::node_type;
  using insert_return_type = Map::insert_return_type;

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
  const_iterator find(const key_type& key) const { return entries().find(key); }
  size_type count(const key_type& key) const { return entries().count(key); }
  bool contains(const key_type& key) const { return entries().count(key) != 0; }
  const_iterator lower_bound(const key_type& key) const { return entries().lower_bound(key); }
  const_iterator upper_bound(const key_type& key) const { return entries().upper_bound(key); }
  const mapped_type& at(const key_type& key) const { return entries().at(key); }
  key_compare key_comp() const { return key_compare(); }

  // Ways to change the entries; each makes them this map's own first.
  iterator begin() { return own().begin(); }
  iterator end() { return own().end(); }
  reverse_iterator rbegin() { return own().rbegin(); }
  reverse_iterator rend() { return own().rend(); }
  iterator find(const key_type& key) { return own().find(key); }
  iterator lower_bound(const key_type& key) { return own().lower_bound(key); }
  iterator upper_bound(const key_type& key) { return own().upper_bound(key); }
  mapped_type& at(const key_type& key) { return own().at(key); }
  mapped_type& operator[](const key_type& key) { return try_emplace(key).first->second; }
  mapped_type& operator[](key_type&& key) { return try_emplace(std::move(key)).first->second; }

  template <class... Args>
  std::pair<iterator, bool> emplace(Args&&... args)
  {
    return entered(own().emplace(std::forward<Args>(args)...));
  }
  template <class... Args>
  iterator emplace_hint(const_iterator hint, Args&&... args)
  {
    Map& map = own(hint);
    const size_type before = map.size();
    return entered(map.emplace_hint(hint, std::forward<Args>(args)...), before);
  }
  template <class K, class... Args>
  std::pair<iterator, bool> try_emplace(K&& key, Args&&... args)
  {
    return entered(own().try_emplace(std::forward<K>(key), std::forward<Args>(args)...));
  }
  template <class K, class M>
  std::pair<iterator, bool> insert_or_assign(K&& key, M&& mapped)
  {
    return entered(own().insert_or_assign(std::forward<K>(key), std::forward<M>(mapped)));
  }
  template <class K, class M>
  iterator insert_or_assign(const_iterator hint, K&& key, M&& mapped)
  {
    Map& map = own(hint);
    const size_type before = map.size();
    return entered(map.insert_or_assign(hint, std::forward<K>(key), std::forward<M>(mapped)), before);
  }
  std::pair<iterator, bool> insert(const value_type& value) { return entered(own().insert(value)); }
  std::pair<iterator, bool> insert(value_type&& value) { return entered(own().insert(std::move(value))); }
  iterator insert(const_iterator hint, const value_type& value)
  {
    Map& map = own(hint);
    const size_type before = map.size();
    return entered(map.insert(hint, value), before);
  }
  template <class InputIt>
  void insert(InputIt first, InputIt last)
  {
    for (; first != last; ++first) insert(*first);
  }
  insert_return_type insert(node_type&& node)
  {
    insert_return_type result = own().insert(std::move(node));
    entered(std::pair<iterator, bool>(result.position, result.inserted));
    return result;
  }
  iterator insert(const_iterator hint, node_type&& node)
  {
    Map& map = own(hint);
    const size_type before = map.size();
    return entered(map.insert(hint, std::move(node)), before);
  }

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

  // Counts what an entering operation did to the keys.
  std::pair<iterator, bool> entered(std::pair<iterator, bool> result) noexcept
  {
    if (result.second && std::next(result.first) != mShared->map.end()) ++mShared->rewrites;
    return result;
  }
  iterator entered(iterator at, size_type before) noexcept
  {
    return entered(std::pair<iterator, bool>(at, mShared->map.size() != before)).first;
  }

  const Map& entries() const noexcept;
  // The entries, this map's own: new ones when there were none, a copy
  // when others share them.
  Map& own();
  // As own(); `position`, an iterator into the entries before, then names
  // the same place in the map's own entries.
  Map& own(const_iterator& position);
  void release() noexcept;

  // Null while the map has never held an entry since its making or clear.
  Shared* mShared = nullptr;
};

inline void swap(ChatRecordMap& a, ChatRecordMap& b) noexcept { a.swap(b); }

}  // namespace application::dm
