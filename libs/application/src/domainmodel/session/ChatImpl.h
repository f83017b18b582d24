#pragma once
// application::dm::ChatImpl: the chat of Chat.h over its two server-stored
// objects, the record of every posting (ChatRecordOnServer) and the newest
// posting (CurrentPosting) that every participant follows, merged into a
// local cache keyed by (time, author).
//
// New postings get the server's time, pushed to at least 1 ms after the
// newest posting made or seen, so the times of one chat strictly increase.
// At most one posting leaves per cSendingIntervalMs of server time: a
// posting made sooner waits in a queue that a single-shot timer drains in
// order. A queued posting is neither cached nor on the server until it
// leaves; shutdown drops the queue unsent and stops the timer, and a timer
// that fires after the chat is gone finds no receiver.
//
// Set-up (by the chat factory): set with the current posting, set with the
// server record, then onCreationDone, which takes "RpcService" as the source
// of the server time (without one, this machine's clock).
//
// Thread rule: the creating thread; changes of the server objects and the
// timer's expiry arrive there as signal deliveries. No locks.
#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/Identity.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/ChatRecordOnServer.h"
#include "domainmodel/session/CurrentPosting.h"
#include "domainmodel/values/DateTime.h"

#include <deque>
#include <string>
#include <vector>

namespace service {
class RpcService;
}

namespace application::dm {

class ChatImpl : public Chat, public hx::delegate::CallBack {
public:
  // The least server time between two postings sent.
  static constexpr long cSendingIntervalMs = 50;

  ChatImpl();
  ~ChatImpl() override;

  void set(const SmartPtr<ChatRecordOnServer>& record);
  void set(const SmartPtr<CurrentPosting>& current);

  void onCreationDone() override;
  void onShutdownBegin() override;

  void postLog(const std::string& author, const LogEvent& event) override;
  void postChat(const std::string& author, const UserIdentity& identity, const std::string& text) override;
  void postComment(const std::string& author, const Comment& comment) override;
  void postToLocalOnly(const std::string& author, const LogEvent& event) override;
  void setChatRecord(const ChatRecord& record) override;
  ChatRecord getChatRecord() const override;
  std::string identity() const override { return getIdentity(); }

  // The server record's and the current posting's identities, in this
  // order (those bound), for the factory that destroys them with the chat.
  std::deque<Identity> usedServerObjects() const;
  DateTime currentServerTime() const;

private:
  void post(PostType type, const std::string& author, const std::string& text, const UserIdentity& identity,
            const std::vector<std::string>& params, int logId);
  SmartPtr<Posting> createPosting(PostType type, const std::string& author, const std::string& text,
                                  const std::vector<std::string>& params, int logId, const UserIdentity& identity);
  void addToLocalChache(const SmartPtr<Posting>& posting);
  void post(const SmartPtr<Posting>& posting);
  void postToChatParticipants(const SmartPtr<Posting>& posting);
  void addToChatRecordOnServer(const SmartPtr<Posting>& posting);
  void startSingleShotTimer();
  void stopSingleShotTimer();
  void onTimer();
  void onWholeChatChanged();
  void onCurrentRowChanged();
  void ensureMinimumDistanceToFormerEntry(Posting& posting) const;
  void syncTimeOfLastRecord(const Posting& posting);
  // Whether more than the interval of server time passed since the last
  // posting was sent.
  bool intervalPassed() const;

  SmartPtr<ChatRecordOnServer> m_chatRecordOnServer;
  SmartPtr<CurrentPosting> m_currentPosting;
  ChatRecord m_localCache;
  SmartPtr<::service::RpcService> m_rpcService;
  DateTime m_timeOfLastRecord;
  DateTime m_timeOfLastSending;
  std::deque<SmartPtr<Posting>> m_pendingPostings;
  // Emitted by the single-shot timer on the timer's thread; a copy travels
  // with each pending time-out, so a time-out outliving the chat emits into
  // a set this chat has left.
  hx::delegate::signal0<> m_timerExpired;
  long m_timerId = 0;
};

}  // namespace application::dm
