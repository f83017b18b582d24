#include "domainmodel/log/ChatRecordMap.h"

#include <stdexcept>

namespace application::dm {
namespace {

std::uint64_t newEntriesId()
{
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

ChatRecordMap::Shared::Shared() : id(newEntriesId()) {}

ChatRecordMap::Shared::Shared(const Map& from) : id(newEntriesId()), map(from) {}

ChatRecordMap::ChatRecordMap(const ChatRecordMap& other) noexcept : mShared(other.mShared)
{
  // A new sharer needs no ordering: it reaches the entries through `other`,
  // which its thread already sees.
  if (mShared != nullptr) mShared->sharers.fetch_add(1, std::memory_order_relaxed);
}

ChatRecordMap& ChatRecordMap::operator=(const ChatRecordMap& other) noexcept
{
  ChatRecordMap copy(other);
  swap(copy);
  return *this;
}

ChatRecordMap& ChatRecordMap::operator=(ChatRecordMap&& other) noexcept
{
  if (this != &other) {
    release();
    mShared = std::exchange(other.mShared, nullptr);
  }
  return *this;
}

ChatRecordMap::~ChatRecordMap() { release(); }

const ChatRecordMap::Map& ChatRecordMap::entries() const noexcept
{
  static const Map none;
  return mShared != nullptr ? mShared->map : none;
}

ChatRecordMap::Map& ChatRecordMap::own()
{
  if (mShared == nullptr) {
    mShared = new Shared();
  } else if (mShared->sharers.load(std::memory_order_acquire) != 1) {
    // Acquire: a sharer on another thread that let go just now read the
    // entries before; this map's changes come after those reads.
    auto* mine = new Shared(mShared->map);
    release();
    mShared = mine;
  }
  return mShared->map;
}

ChatRecordMap::iterator ChatRecordMap::mine(const_iterator at)
{
  // A copy keeps the order, so the place is the same index.
  const difference_type index = at - entries().begin();
  return own().begin() + index;
}

void ChatRecordMap::release() noexcept
{
  // The last sharer deletes: acquire-release orders every other sharer's
  // reads before the deletion.
  if (mShared != nullptr && mShared->sharers.fetch_sub(1, std::memory_order_acq_rel) == 1) delete mShared;
  mShared = nullptr;
}

ChatRecordMap::const_iterator ChatRecordMap::lower_bound(const key_type& key) const
{
  const Map& map = entries();
  return std::lower_bound(map.begin(), map.end(), key,
                          [](const value_type& entry, const key_type& k) { return key_compare()(entry.first, k); });
}

ChatRecordMap::const_iterator ChatRecordMap::upper_bound(const key_type& key) const
{
  const Map& map = entries();
  return std::upper_bound(map.begin(), map.end(), key,
                          [](const key_type& k, const value_type& entry) { return key_compare()(k, entry.first); });
}

ChatRecordMap::const_iterator ChatRecordMap::find(const key_type& key) const
{
  const const_iterator at = lower_bound(key);
  return holdsAt(at, key) ? at : cend();
}

const ChatRecordMap::mapped_type& ChatRecordMap::at(const key_type& key) const
{
  const const_iterator found = find(key);
  if (found == cend()) throw std::out_of_range("ChatRecordMap::at");
  return found->second;
}

ChatRecordMap::mapped_type& ChatRecordMap::at(const key_type& key)
{
  const const_iterator found = std::as_const(*this).find(key);
  if (found == cend()) throw std::out_of_range("ChatRecordMap::at");
  return mine(found)->second;
}

ChatRecordMap::iterator ChatRecordMap::placed(const_iterator at, value_type&& value)
{
  const difference_type index = at - entries().begin();
  Map& map = own();
  if (static_cast<size_type>(index) != map.size()) ++mShared->rewrites;
  return map.insert(map.begin() + index, std::move(value));
}

std::pair<ChatRecordMap::iterator, bool> ChatRecordMap::enter(value_type&& value)
{
  const Map& map = entries();
  // The usual case, a key after the last, needs no search.
  if (map.empty() || key_compare()(map.back().first, value.first)) return {placed(map.end(), std::move(value)), true};
  const const_iterator at = lower_bound(value.first);
  if (holdsAt(at, value.first)) return {mine(at), false};
  return {placed(at, std::move(value)), true};
}

ChatRecordMap::iterator ChatRecordMap::enter(const_iterator hint, value_type&& value)
{
  if (fits(hint, value.first)) return placed(hint, std::move(value));
  return enter(std::move(value)).first;
}

ChatRecordMap::insert_return_type ChatRecordMap::insert(node_type&& node)
{
  if (node.empty()) return {own().end(), false, node_type()};
  const const_iterator at = std::as_const(*this).lower_bound(node.key());
  if (holdsAt(at, node.key())) return {mine(at), false, std::move(node)};
  const iterator position = placed(at, std::move(*node.mEntry));
  node.mEntry.reset();
  return {position, true, node_type()};
}

void ChatRecordMap::mergeIn(Map&& sorted, bool assign)
{
  if (sorted.empty()) return;
  Map& map = own();
  const key_compare less;
  if (map.empty() || less(map.back().first, sorted.front().first)) {
    // All after the last key: appended.
    map.insert(map.end(), std::make_move_iterator(sorted.begin()), std::make_move_iterator(sorted.end()));
    return;
  }
  Map merged;
  merged.reserve(map.size() + sorted.size());
  auto held = map.begin();
  bool before = false;
  for (value_type& entry : sorted) {
    while (held != map.end() && less(held->first, entry.first)) merged.push_back(std::move(*held++));
    if (held != map.end() && !less(entry.first, held->first)) {
      merged.push_back(std::move(*held++));
      if (assign) merged.back().second = std::move(entry.second);
      continue;
    }
    before = before || held != map.end();
    merged.push_back(std::move(entry));
  }
  for (; held != map.end(); ++held) merged.push_back(std::move(*held));
  map.swap(merged);
  if (before) ++mShared->rewrites;
}

ChatRecordMap::size_type ChatRecordMap::erase(const key_type& key)
{
  // A key that is not there changes nothing, so shared entries stay shared.
  const const_iterator found = std::as_const(*this).find(key);
  if (found == cend()) return 0;
  erase(found);
  return 1;
}

ChatRecordMap::iterator ChatRecordMap::erase(const_iterator position)
{
  const iterator at = mine(position);
  ++mShared->rewrites;
  return mShared->map.erase(at);
}

ChatRecordMap::node_type ChatRecordMap::extract(const key_type& key)
{
  const const_iterator found = std::as_const(*this).find(key);
  if (found == cend()) return node_type();
  return extract(found);
}

ChatRecordMap::node_type ChatRecordMap::extract(const_iterator position)
{
  const iterator at = mine(position);
  node_type node(std::move(*at));
  ++mShared->rewrites;
  mShared->map.erase(at);
  return node;
}

ChatRecordMap::iterator ChatRecordMap::erase(const_iterator first, const_iterator last)
{
  const difference_type from = first - entries().begin();
  const difference_type to = last - entries().begin();
  Map& map = own();
  if (from == to) return map.begin() + from;
  ++mShared->rewrites;
  return map.erase(map.begin() + from, map.begin() + to);
}

void ChatRecordMap::clear() noexcept { release(); }

ChatRecordMap::Mark ChatRecordMap::mark() const noexcept
{
  if (mShared == nullptr) return Mark();
  return Mark{mShared->id, mShared->rewrites, mShared->map.size()};
}

bool ChatRecordMap::onlyAppendedSince(const Mark& mark) const noexcept
{
  if (mShared == nullptr) return mark.entries == 0;
  return mShared->id == mark.entries && mShared->rewrites == mark.rewrites && mShared->map.size() >= mark.size;
}

}  // namespace application::dm
