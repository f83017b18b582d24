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
  for (const std::string& key : get()) {
    const std::deque<std::string> parts = ServerKeys::splitKey(key);
    if (parts.size() < 2) {
      HX_LOG(hx::LogWarning) << getIdentity() << ": the key '" << key << "' names no sender; skipped";
      continue;
    }
    const SmartPtr<Posting> posting = readStoredPosting(*this, key, get(key));
    if (!posting) continue;
    mRecord.insert_or_assign(ChatRecordKey(DateTime::fromISO8601(parts[0]), parts[1]), posting);
  }
  return mRecord;
}

}  // namespace application::dm
