#include "domainmodel/session/ChatRecordOnServer.h"

#include "domainmodel/ServerKeys.h"
#include "domainmodel/session/StoredPosting.h"
#include "log/FullLog.h"

namespace application::dm {

void ChatRecordOnServer::append(const SmartPtr<Posting>& posting)
{
  if (!posting) return;
  setPersistantKey(ServerKeys::createKey(posting->time.toISO8601_w_MS(), posting->senderName),
                   storedPostingText(*posting));
}

const ChatRecord& ChatRecordOnServer::getRecord() const
{
  mRecord.clear();
  for (const auto& [key, value] : keyValues()) {
    // A present part is never empty: no second part means fewer than two.
    std::string sender = ServerKeys::partFromKey(key, 1);
    if (sender.empty()) {
      HX_LOG(hx::LogWarning) << getIdentity() << ": the key '" << key << "' names no sender; skipped";
      continue;
    }
    SmartPtr<Posting> posting = readStoredPosting(*this, key, value);
    if (!posting) continue;
    // Keys in store order are mostly in time order too: the end is the
    // place to try first.
    ChatRecordKey recordKey(DateTime::fromISO8601(ServerKeys::partFromKey(key, 0)), std::move(sender));
    mRecord.insert_or_assign(mRecord.end(), std::move(recordKey), std::move(posting));
  }
  return mRecord;
}

}  // namespace application::dm
