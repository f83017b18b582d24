#include "domainmodel/session/ChatImpl.h"

#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"
#include "threading/ThreadInfo.h"
#include "time/TimeOutTimer.h"

#include <string>

namespace application::dm {
namespace {

// The last token of every posting the chat makes: the log event's number,
// or this for postings that are no log event.
constexpr int cNoLogEvent = -1;

}  // namespace

ChatImpl::ChatImpl() { m_timerExpired.connect(this, &ChatImpl::onTimer, hx::threading::currentThreadInfo()); }

ChatImpl::~ChatImpl()
{
  disconnect_all();
  stopSingleShotTimer();
}

void ChatImpl::set(const SmartPtr<ChatRecordOnServer>& record)
{
  m_chatRecordOnServer = record;
  if (record) record->onChangesNotify(this, &ChatImpl::onWholeChatChanged);
}

void ChatImpl::set(const SmartPtr<CurrentPosting>& current)
{
  m_currentPosting = current;
  if (current) current->onChangesNotify(this, &ChatImpl::onCurrentRowChanged);
}

void ChatImpl::onCreationDone()
{
  if (::service::ServiceRepository* services = serviceRepository())
    m_rpcService = services->instance<::service::RpcService>();
  Chat::onCreationDone();
}

void ChatImpl::onShutdownBegin()
{
  disconnect_all();
  stopSingleShotTimer();
  m_pendingPostings.clear();
  Chat::onShutdownBegin();
}

void ChatImpl::postLog(const std::string& author, const LogEvent& event)
{
  post(LOG, author, std::string(), UserIdentity(), event.params, event.id);
}

void ChatImpl::postChat(const std::string& author, const UserIdentity& identity, const std::string& text)
{
  post(CHAT, author, text, identity, {}, cNoLogEvent);
}

void ChatImpl::postComment(const std::string& author, const Comment& comment)
{
  // The second token is the comment's number in the session's comments (0 start, 1 first guest, 2 end,
  // 10 to 15 the facts): the session log files the comment under it. The display kind would say nothing there.
  const std::string text = comment.value.empty() ? comment.caption : comment.caption + ": " + comment.value;
  addToLocalChache(createPosting(COMMENT, author, text, {comment.name, std::to_string(comment.id), comment.value},
                                 cNoLogEvent, UserIdentity()));
}

void ChatImpl::postToLocalOnly(const std::string& author, const LogEvent& event)
{
  addToLocalChache(createPosting(LOG, author, std::string(), event.params, event.id, UserIdentity()));
}

void ChatImpl::setChatRecord(const ChatRecord& record)
{
  for (const auto& entry : record) {
    addToLocalChache(entry.second);
    addToChatRecordOnServer(entry.second);
  }
}

ChatRecord ChatImpl::getChatRecord() const
{
  ChatRecord merged;
  if (m_chatRecordOnServer) merged = m_chatRecordOnServer->getRecord();
  // The server's posting stays where both hold one under a key. Only a key
  // the server's record lacks is entered, so that a merge adding nothing
  // leaves the copy sharing the server record's entries; the range insert
  // merges in one pass wherever the cache's own postings lie.
  merged.insert(m_localCache.begin(), m_localCache.end());
  return merged;
}

std::deque<Identity> ChatImpl::usedServerObjects() const
{
  std::deque<Identity> used;
  if (m_chatRecordOnServer) used.push_back(m_chatRecordOnServer->getIdentity());
  if (m_currentPosting) used.push_back(m_currentPosting->getIdentity());
  return used;
}

DateTime ChatImpl::currentServerTime() const
{
  return m_rpcService ? DateTime(m_rpcService->currentServerTime()) : DateTime::Current();
}

void ChatImpl::post(PostType type, const std::string& author, const std::string& text, const UserIdentity& identity,
                    const std::vector<std::string>& params, int logId)
{
  const SmartPtr<Posting> posting = createPosting(type, author, text, params, logId, identity);
  if (m_pendingPostings.empty() && intervalPassed()) {
    post(posting);
    return;
  }
  m_pendingPostings.push_back(posting);
  if (m_pendingPostings.size() == 1) startSingleShotTimer();
}

SmartPtr<Posting> ChatImpl::createPosting(PostType type, const std::string& author, const std::string& text,
                                          const std::vector<std::string>& params, int logId,
                                          const UserIdentity& identity)
{
  SmartPtr<Posting> posting(new Posting());
  posting->type = type;
  posting->senderName = author;
  posting->text = text;
  posting->time = currentServerTime();
  posting->tokens = params;
  posting->tokens.push_back(std::to_string(logId));
  posting->senderIdentity = identity;
  ensureMinimumDistanceToFormerEntry(*posting);
  syncTimeOfLastRecord(*posting);
  return posting;
}

void ChatImpl::ensureMinimumDistanceToFormerEntry(Posting& posting) const
{
  if (posting.time <= m_timeOfLastRecord) posting.time = DateTime(m_timeOfLastRecord).addMs(1);
}

void ChatImpl::syncTimeOfLastRecord(const Posting& posting)
{
  if (m_timeOfLastRecord < posting.time) m_timeOfLastRecord = posting.time;
}

void ChatImpl::addToLocalChache(const SmartPtr<Posting>& posting)
{
  if (!posting) return;
  if (m_localCache.emplace(ChatRecord::keyOf(*posting), posting).second) notifyChange();
}

void ChatImpl::post(const SmartPtr<Posting>& posting)
{
  addToLocalChache(posting);
  addToChatRecordOnServer(posting);
  postToChatParticipants(posting);
}

void ChatImpl::postToChatParticipants(const SmartPtr<Posting>& posting)
{
  m_timeOfLastSending = currentServerTime();
  if (m_currentPosting) m_currentPosting->post(posting);
}

void ChatImpl::addToChatRecordOnServer(const SmartPtr<Posting>& posting)
{
  if (m_chatRecordOnServer) m_chatRecordOnServer->append(posting);
}

bool ChatImpl::intervalPassed() const
{
  return currentServerTime().totalMs() - m_timeOfLastSending.totalMs() > cSendingIntervalMs;
}

void ChatImpl::startSingleShotTimer()
{
  const hx::delegate::signal0<> expired = m_timerExpired;
  m_timerId = hx::time::TimeOutTimer::start(
      static_cast<int>(cSendingIntervalMs), [expired] { expired(); },
      std::string("ChatImpl::startSingleShotTimer:") + std::to_string(__LINE__));
}

void ChatImpl::stopSingleShotTimer()
{
  if (m_timerId > 0) hx::time::TimeOutTimer::stop(m_timerId);
  m_timerId = 0;
}

void ChatImpl::onTimer()
{
  m_timerId = 0;
  if (m_pendingPostings.empty()) return;
  if (!intervalPassed()) {
    startSingleShotTimer();
    return;
  }
  const SmartPtr<Posting> next = m_pendingPostings.front();
  m_pendingPostings.pop_front();
  post(next);
  if (!m_pendingPostings.empty()) startSingleShotTimer();
}

void ChatImpl::onWholeChatChanged()
{
  if (!m_chatRecordOnServer) return;
  for (const auto& entry : m_chatRecordOnServer->getRecord()) addToLocalChache(entry.second);
}

void ChatImpl::onCurrentRowChanged()
{
  if (!m_currentPosting) return;
  const SmartPtr<Posting> last = m_currentPosting->lastPost();
  if (!last) return;
  addToLocalChache(last);
  if (m_timeOfLastRecord < last->time) m_timeOfLastRecord = last->time;
}

}  // namespace application::dm
