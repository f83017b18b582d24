#include "domainmodel/session/ChatRecordOnServer.h"

#include "domainmodel/ServerKeys.h"
#include "domainmodel/session/StoredPosting.h"
#include "log/FullLog.h"
#include "presentation/JsonMessage.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace application::dm {
namespace {

// A chat of thousands of postings is larger than the processor's nearer
// caches, and the store's entries and texts, like the postings of the last
// read, lie wherever their messages put them: read one after the other,
// every entry would wait for its bytes to come from memory first. So each
// walk has stages running ahead of it, each a number of entries ahead, each
// asking for what it reaches (asking only: nothing is read but the pointers
// that lead there). One walk `Distance` entries ahead finds the entries for
// all stages: it keeps those it passed, so that no stage walks the map
// again.
template <class Iterator, int Distance>
class WalkAhead {
public:
  WalkAhead(Iterator from, Iterator end) : mEnd(end)
  {
    if (from == end) return;
    mFound[0] = from;
    mLast = 0;
    while (mLast < Distance && findNext()) {
    }
  }

  // The walk takes one step.
  void step()
  {
    if (mAt > mLast) return;
    ++mAt;
    if (mLast < mAt + Distance) findNext();
  }

  // The entry `distance` (up to `Distance`) ahead of the walk's; null past
  // the end.
  const Iterator* ahead(int distance) const
  {
    const int index = mAt + distance;
    return index <= mLast ? &mFound[index % kRoom] : nullptr;
  }

private:
  static constexpr int kRoom = Distance + 1;

  bool findNext()
  {
    if (mDone) return false;
    Iterator next = mFound[mLast % kRoom];
    if (++next == mEnd) {
      mDone = true;
      return false;
    }
    ++mLast;
    mFound[mLast % kRoom] = next;
    return true;
  }

  const Iterator mEnd;
  Iterator mFound[kRoom];
  int mAt = 0;     // the walk's entry
  int mLast = -1;  // the farthest entry found
  bool mDone = false;
};

constexpr std::size_t kLine = 64;

void fetchBytes(const void* from, std::size_t size, int forWriting)
{
  const char* const bytes = static_cast<const char*>(from);
  for (std::size_t at = 0; at < size; at += kLine) {
    if (forWriting)
      __builtin_prefetch(bytes + at, 1);
    else
      __builtin_prefetch(bytes + at, 0);
  }
}

void fetchText(const std::string& text) { fetchBytes(text.data(), text.size(), 0); }

// The store's entries: their key and value texts one entry ahead. The walk
// itself runs two ahead, so that the node whose string pointers that stage
// reads was reached, and is at hand, a step before. A map's node is not
// asked for by address: where it lies around its entry is the library's own
// affair, and the walk reaches each node first while it looks for the one
// before it anyway.
class StoreLookahead {
public:
  explicit StoreLookahead(const ServerDO::Values& values) : mWalk(values.begin(), values.end())
  {
    for (int distance = 0; distance <= 1; ++distance) fetchTextsAt(distance);
  }

  // Called once per entry, as it is read.
  void next()
  {
    mWalk.step();
    fetchTextsAt(1);
  }

private:
  void fetchTextsAt(int distance) const
  {
    if (const Entry* entry = mWalk.ahead(distance)) {
      fetchText((*entry)->first);
      fetchText((*entry)->second);
    }
  }

  using Entry = ServerDO::Values::const_iterator;
  WalkAhead<Entry, 2> mWalk;
};

// What a posting read into in place is asked for by: its first line (its
// counts) `kFirstLine` entries ahead; when no one else holds it, the rest of
// it `kRest` ahead and the blocks its strings and tokens hold `kBlocks`
// ahead. One a caller holds is not written but for its counts, so the rest
// of it is left where it is.
constexpr int kFirstLine = 4;
constexpr int kRest = 3;
constexpr int kBlocks = 2;

bool servesInPlace(const Posting* posting) { return posting && posting->refCount() == 1; }

void fetchPostingStage(const Posting* posting, int stage)
{
  if (!posting) return;
  if (stage == kFirstLine) {
    __builtin_prefetch(posting, 1);
  } else if (stage == kRest) {
    if (servesInPlace(posting))
      fetchBytes(reinterpret_cast<const char*>(posting) + kLine, sizeof(Posting) - kLine, 1);
  } else if (stage == kBlocks) {
    if (servesInPlace(posting)) {
      __builtin_prefetch(posting->text.data(), 1);
      __builtin_prefetch(posting->senderIdentity.data(), 1);
      __builtin_prefetch(posting->tokens.data(), 1);
    }
  }
}

// The old record's entries, each taken in place is read and written: their
// postings asked for as above (the entries lie in order, which the
// processor follows by itself).
class RecordLookahead {
public:
  explicit RecordLookahead(ChatRecord& record) : mFrom(record.begin()), mCount(record.size())
  {
    for (const int stage : {kFirstLine, kRest, kBlocks})
      for (int distance = 0; distance <= stage; ++distance) fetchPostingAt(distance, stage);
  }

  // Called once per entry taken in place.
  void next()
  {
    ++mAt;
    for (const int stage : {kFirstLine, kRest, kBlocks}) fetchPostingAt(stage, stage);
  }

private:
  void fetchPostingAt(int distance, int stage) const
  {
    const std::size_t index = mAt + static_cast<std::size_t>(distance);
    if (index < mCount) fetchPostingStage(mFrom[static_cast<std::ptrdiff_t>(index)].second.get(), stage);
  }

  const ChatRecord::iterator mFrom;
  const std::size_t mCount;
  std::size_t mAt = 0;
};

// The postings a read replaced because a caller held them, to be read into
// again by a later read once the caller has let go; the room their strings
// and tokens hold then serves the new posting, as it does when a posting is
// taken in place. They are taken in the order they were replaced, key
// order, as the read needs them, and asked for ahead as above; one a
// caller still holds when its turn comes is let go from here (its caller
// keeps it). A posting replaced takes the place of the one taken for it.
class PostingReserve {
public:
  explicit PostingReserve(std::vector<SmartPtr<Posting>>& kept) : mKept(kept), mEnd(kept.size())
  {
    for (const int stage : {kFirstLine, kRest, kBlocks})
      for (int distance = 0; distance <= stage; ++distance) fetchAt(distance, stage);
  }
  PostingReserve(const PostingReserve&) = delete;
  PostingReserve& operator=(const PostingReserve&) = delete;

  // A posting no one else holds: a kept one when there is one, else new.
  SmartPtr<Posting> take()
  {
    while (mNext != mEnd) {
      SmartPtr<Posting>& kept = mKept[mNext++];
      for (const int stage : {kFirstLine, kRest, kBlocks}) fetchAt(stage, stage);
      if (kept->refCount() == 1) return std::move(kept);
      kept.reset();
    }
    return SmartPtr<Posting>(new Posting());
  }

  // A posting the record let go of while someone else holds it.
  void keep(SmartPtr<Posting>&& replaced)
  {
    // One owned by a thread ends there; it never serves a read here.
    if (!replaced || replaced->ownerThread() != nullptr) return;
    if (mFilled < mNext)
      mKept[mFilled++] = std::move(replaced);
    else
      mKept.push_back(std::move(replaced));
  }

  // Once the read is done: keeps those replaced and those not reached, at
  // most `limit` (the record's size: no more than one spare posting per
  // entry outlives a read), those not reached let go first.
  void finish(std::size_t limit)
  {
    const auto at = [this](std::size_t index) { return mKept.begin() + static_cast<std::ptrdiff_t>(index); };
    const std::size_t left = mKept.size() - (mNext - mFilled);
    std::size_t drop = left > limit ? left - limit : 0;
    const std::size_t dropNotReached = std::min(drop, mEnd - mNext);
    mKept.erase(at(mFilled), at(mNext + dropNotReached));
    drop -= dropNotReached;
    mKept.erase(mKept.begin(), at(drop));
  }

private:
  void fetchAt(int distance, int stage) const
  {
    const std::size_t index = mNext + static_cast<std::size_t>(distance);
    if (index < mEnd) fetchPostingStage(mKept[index].get(), stage);
  }

  std::vector<SmartPtr<Posting>>& mKept;
  const std::size_t mEnd;   // those kept before this read
  std::size_t mNext = 0;    // the next to take
  std::size_t mFilled = 0;  // those replaced, in the room of those taken
};

// Fills the record of the last read with the postings of this one. Its
// entries are taken in key order while the keys read name the same
// (time, sender) one after the other, as they do when a record is read
// again: each keeps its place, and its posting, when no one else holds it,
// takes the new posting's fields into its own strings and tokens. From the
// first key that differs on, the rest of the old entries are taken out and
// their postings serve the later keys, entered under a new key each. What no
// key took is let go at the end. So a record read again allocates and
// releases almost nothing, and gives the entries a record built anew gives:
// of two keys with the same (time, sender) the later one's posting under the
// first one's key.
//
// Keys read before the last one entered (key texts that do not sort as their
// times and senders do) are held apart and merged in once at the end, so
// that no entry moves more than once.
class RecordRefill {
public:
  RecordRefill(ChatRecord& record, PostingReserve& reserve)
      : mRecord(record), mAhead(record), mReserve(reserve)
  {
  }
  RecordRefill(const RecordRefill&) = delete;
  RecordRefill& operator=(const RecordRefill&) = delete;
  ~RecordRefill()
  {
    if (mInPlace) spareTheRest();
    if (!mEarlier.empty()) {
      ChatRecord::Map sorted;
      sorted.reserve(mEarlier.size());
      for (auto& [key, posting] : mEarlier) sorted.emplace_back(key, std::move(posting));
      mRecord.assignSorted(std::move(sorted));
    }
  }

  // Enters the posting that read(Posting&) reads under (time, sender);
  // nothing when it gives false.
  template <class Read>
  void enter(const DateTime& time, const std::string& sender, Read&& read)
  {
    if (mInPlace) {
      if (mNext != mRecord.size() && sameKey(entry(mNext).first, time, sender)) {
        if (refill(entry(mNext).second, read)) {
          ++mNext;
          mAhead.next();
          return;
        }
        // The entry's posting does not read now: the entry goes (and a
        // posting read into part way is in no entry).
        mInPlace = false;
        spareTheRest();
        return;
      }
      mInPlace = false;
      spareTheRest();
    }
    if (mSpare.empty()) {
      SmartPtr<Posting> posting = mReserve.take();
      if (!read(*posting)) return;
      // A posting of the same (time, sender) entered before is let go.
      place(time, sender, posting);
      return;
    }
    SmartPtr<Posting>& spare = mSpare.back();
    if (!refill(spare, read)) return;
    // The (time, sender) of an entry already made: the later posting wins,
    // and the one it replaced stays spare.
    if (place(time, sender, spare)) mSpare.pop_back();
  }

private:
  static bool sameKey(const ChatRecordKey& key, const DateTime& time, const std::string& sender)
  {
    return key.first.seconds() == time.seconds() && key.first.milliseconds() == time.milliseconds() &&
           key.second == sender;
  }

  // The record's entries are its own from the start (no copy shares them
  // during the read), so this takes no copy.
  ChatRecord::value_type& entry(std::size_t index) { return mRecord.begin()[static_cast<std::ptrdiff_t>(index)]; }

  // Enters `posting` under (time, sender) and gives true; where the key is
  // held, swaps it with the one held and gives false.
  bool place(const DateTime& time, const std::string& sender, SmartPtr<Posting>& posting)
  {
    ChatRecordKey key(time, sender);
    const ChatRecordKeyOrder less;
    const ChatRecord& record = mRecord;
    if (record.empty() || less(record.rbegin()->first, key)) {
      mRecord.emplace_hint(record.cend(), std::move(key), std::move(posting));
      return true;
    }
    const auto held = record.find(key);
    if (held != record.cend()) {
      std::swap(entry(static_cast<std::size_t>(held - record.cbegin())).second, posting);
      return false;
    }
    const auto earlier = mEarlier.find(key);
    if (earlier != mEarlier.end()) {
      std::swap(earlier->second, posting);
      return false;
    }
    mEarlier.emplace(std::move(key), std::move(posting));
    return true;
  }

  // Reads into the slot's posting when no one else holds it (the posting's
  // fields are then all overwritten, or it is left for another key or let
  // go); otherwise into one from the reserve, which replaces the slot's
  // only when read, the one replaced going to the reserve.
  template <class Read>
  bool refill(SmartPtr<Posting>& slot, Read& read)
  {
    if (slot && slot->refCount() == 1 && slot->ownerThread() == nullptr) return read(*slot);
    SmartPtr<Posting> posting = mReserve.take();
    if (!read(*posting)) return false;
    std::swap(slot, posting);
    mReserve.keep(std::move(posting));
    return true;
  }

  void spareTheRest()
  {
    for (std::size_t index = mNext; index < mRecord.size(); ++index) mSpare.push_back(std::move(entry(index).second));
    const ChatRecord& record = mRecord;
    mRecord.erase(record.cbegin() + static_cast<std::ptrdiff_t>(mNext), record.cend());
  }

  ChatRecord& mRecord;
  RecordLookahead mAhead;
  PostingReserve& mReserve;
  std::size_t mNext = 0;  // the next old entry, while in place
  bool mInPlace = true;
  // The postings of old entries no key has taken yet, in key order.
  std::vector<SmartPtr<Posting>> mSpare;
  // Entries whose keys came after a later key.
  std::map<ChatRecordKey, SmartPtr<Posting>, ChatRecordKeyOrder> mEarlier;
};

}  // namespace

void ChatRecordOnServer::append(const SmartPtr<Posting>& posting)
{
  if (!posting) return;
  setPersistantKey(ServerKeys::createKey(posting->time.toISO8601_w_MS(), posting->senderName),
                   storedPostingText(*posting));
}

const ChatRecord& ChatRecordOnServer::getRecord() const
{
  // The time and sender of every key, cut in one pass; the time text's room
  // serves every key.
  std::string parts[2];
  // One message reads every posting that is not in the form this program
  // writes.
  sl::JsonMessage reader;
  const Values& values = keyValues();
  StoreLookahead lookahead(values);
  PostingReserve reserve(mReplaced);
  {
    // Lets go of what no key took before the reserve is trimmed.
    RecordRefill refill(mRecord, reserve);
    for (auto entry = values.begin(); entry != values.end(); ++entry) {
      lookahead.next();
      // Named apart (not as a structured binding) for the read below to take.
      const std::string& key = entry->first;
      const std::string& value = entry->second;
      // A present part is never empty: no second part means fewer than two.
      if (ServerKeys::partsFromKey(key, parts, 2) < 2) {
        HX_LOG(hx::LogWarning) << getIdentity() << ": the key '" << key << "' names no sender; skipped";
        continue;
      }
      refill.enter(DateTime::fromISO8601(parts[0]), parts[1],
                   [&](Posting& posting) { return readStoredPosting(*this, key, value, posting, reader); });
    }
  }
  reserve.finish(mRecord.size());
  return mRecord;
}

}  // namespace application::dm
