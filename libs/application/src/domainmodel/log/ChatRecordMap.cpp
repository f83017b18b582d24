#include "domainmodel/log/ChatRecordMap.h"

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

ChatRecordMap::Map& ChatRecordMap::own(const_iterator& position)
{
  if (mShared != nullptr && mShared->sharers.load(std::memory_order_acquire) == 1) return mShared->map;
  const bool atEnd = position == entries().end();
  const key_type key = atEnd ? key_type() : position->first;
  Map& map = own();
  position = atEnd ? map.cend() : map.find(key);
  return map;
}

void ChatRecordMap::release() noexcept
{
  // The last sharer deletes: acquire-release orders every other sharer's
  // reads before the deletion.
  if (mShared != nullptr && mShared->sharers.fetch_sub(1, std::memory_order_acq_rel) == 1) delete mShared;
  mShared = nullptr;
}

ChatRecordMap::size_type ChatRecordMap::erase(const key_type& key)
{
  // A key that is not there changes nothing, so shared entries stay shared.
  if (!contains(key)) return 0;
  Map& map = own();
  ++mShared->rewrites;
  return map.erase(key);
}

ChatRecordMap::iterator ChatRecordMap::erase(const_iterator position)
{
  Map& map = own(position);
  ++mShared->rewrites;
  return map.erase(position);
}

ChatRecordMap::node_type ChatRecordMap::extract(const key_type& key)
{
  if (!contains(key)) return node_type();
  Map& map = own();
  ++mShared->rewrites;
  return map.extract(key);
}

ChatRecordMap::node_type ChatRecordMap::extract(const_iterator position)
{
  Map& map = own(position);
  ++mShared->rewrites;
  return map.extract(position);
}

ChatRecordMap::iterator ChatRecordMap::erase(const_iterator first, const_iterator last)
{
  if (first == last) {
    Map& map = own(first);
    return map.erase(first, first);
  }
  const bool lastAtEnd = last == entries().end();
  const key_type lastKey = lastAtEnd ? key_type() : last->first;
  Map& map = own(first);
  ++mShared->rewrites;
  return map.erase(first, lastAtEnd ? map.cend() : map.find(lastKey));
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
