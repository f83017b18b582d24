#include "domainmodel/session/ChatRecordOnServer.h"

#include "domainmodel/ServerKeys.h"
#include "domainmodel/session/StoredPosting.h"
#include "log/FullLog.h"
#include "presentation/JsonMessage.h"

namespace application::dm {
namespace {

// A chat of thousands of postings is larger than the processor's nearer
// caches, and its keys and texts lie wherever the store's messages put
// them: read one after the other, every posting would wait for its key and
// text to come from memory first. This asks for them ahead of the read:
// the entries two steps ahead, and the texts of the entry after the one
// being read. Asks only; reads and changes nothing.
class StoreLookahead {
public:
  explicit StoreLookahead(const ServerDO::Values& values) : mEnd(values.end()), mNext(values.begin()), mLead(mNext)
  {
    if (mNext == mEnd) return;
    ++mNext;
    mLead = mNext;
    if (mLead != mEnd) ++mLead;
    fetchEntry(mLead);
  }

  // Called once per entry, as it is read.
  void next()
  {
    if (mNext == mEnd) return;
    fetchText(mNext->first);
    fetchText(mNext->second);
    ++mNext;
    if (mLead != mEnd) ++mLead;
    fetchEntry(mLead);
  }

private:
  void fetchEntry(ServerDO::Values::const_iterator entry) const
  {
    if (entry != mEnd) __builtin_prefetch(&*entry);
  }
  static void fetchText(const std::string& text)
  {
    constexpr std::size_t kLine = 64;
    const char* const bytes = text.data();
    for (std::size_t at = 0; at < text.size(); at += kLine) __builtin_prefetch(bytes + at);
  }

  const ServerDO::Values::const_iterator mEnd;
  ServerDO::Values::const_iterator mNext;  // the entry after the one read
  ServerDO::Values::const_iterator mLead;  // one more ahead
};

// The postings of the last read lie as scattered as the store's texts, and
// releasing one touches every block it holds: they are let go in key order,
// each posting asked for three entries ahead and its blocks one entry ahead;
// then the map itself is emptied. Asks only, as above.
void fetchBlocks(const Posting* posting)
{
  if (!posting) return;
  __builtin_prefetch(posting->text.data());
  __builtin_prefetch(posting->senderIdentity.data());
  __builtin_prefetch(posting->tokens.data());
}

void releaseAhead(ChatRecord& record)
{
  const auto end = record.end();
  auto object = record.begin();
  for (int i = 0; i < 3 && object != end; ++i, ++object) __builtin_prefetch(object->second.get());
  auto blocks = record.begin();
  if (blocks != end) fetchBlocks((blocks++)->second.get());
  for (auto entry = record.begin(); entry != end; ++entry) {
    if (object != end) __builtin_prefetch((object++)->second.get());
    if (blocks != end) fetchBlocks((blocks++)->second.get());
    entry->second = SmartPtr<Posting>();
  }
  record.clear();
}

}  // namespace

void ChatRecordOnServer::append(const SmartPtr<Posting>& posting)
{
  if (!posting) return;
  setPersistantKey(ServerKeys::createKey(posting->time.toISO8601_w_MS(), posting->senderName),
                   storedPostingText(*posting));
}

const ChatRecord& ChatRecordOnServer::getRecord() const
{
  releaseAhead(mRecord);
  // The time and sender of every key, cut in one pass; the time text's room
  // serves every key.
  std::string parts[2];
  // One message reads every posting.
  sl::JsonMessage reader;
  const Values& values = keyValues();
  StoreLookahead lookahead(values);
  for (auto entry = values.begin(); entry != values.end(); ++entry) {
    lookahead.next();
    const auto& [key, value] = *entry;
    // A present part is never empty: no second part means fewer than two.
    if (ServerKeys::partsFromKey(key, parts, 2) < 2) {
      HX_LOG(hx::LogWarning) << getIdentity() << ": the key '" << key << "' names no sender; skipped";
      continue;
    }
    SmartPtr<Posting> posting = readStoredPosting(*this, key, value, reader);
    if (!posting) continue;
    // Keys in store order are mostly in time order too: the end is the
    // place to try first.
    ChatRecordKey recordKey(DateTime::fromISO8601(parts[0]), parts[1]);
    mRecord.insert_or_assign(mRecord.end(), std::move(recordKey), std::move(posting));
  }
  return mRecord;
}

}  // namespace application::dm
