#pragma once
// What the chat pane tests share: a repository over a registry with an RPC
// stand-in whose server time the test sets, a chat that keeps its postings
// in memory and records what is posted, a read model whose answers and
// events the test drives, and the users of a support case (a customer and a
// supporter). Test thread (the application's main thread) only.
#pragma push_macro("emit")
#undef emit
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/Session.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/FakeRpcService.h"
#include "support/UserKinds.h"
#pragma pop_macro("emit")

#include <memory>
#include <string>
#include <vector>

namespace application::testing {

// Postings enter through post (as the chat's record would take them from
// the server) or postChat (as the pane sends); both notify.
class MemoryChat : public dm::Chat {
public:
  struct Sent {
    std::string author;
    std::string identity;
    std::string text;
  };
  explicit MemoryChat(const std::string& id = "Chat~c1") : mId(id) {}

  void postLog(const std::string&, const dm::LogEvent&) override {}
  void postChat(const std::string& author, const dm::UserIdentity& identity, const std::string& text) override
  {
    sent.push_back({author, identity, text});
  }
  void postComment(const std::string&, const dm::Comment&) override {}
  void postToLocalOnly(const std::string&, const dm::LogEvent&) override {}
  void setChatRecord(const dm::ChatRecord& record) override { mRecord = record; }
  dm::ChatRecord getChatRecord() const override { return mRecord; }
  std::string identity() const override { return mId; }

  SmartPtr<dm::Posting> add(const SmartPtr<dm::Posting>& posting)
  {
    mRecord[dm::ChatRecord::keyOf(*posting)] = posting;
    return posting;
  }
  void drop(const SmartPtr<dm::Posting>& posting) { mRecord.erase(dm::ChatRecord::keyOf(*posting)); }

  std::vector<Sent> sent;

private:
  std::string mId;
  dm::ChatRecord mRecord;
};

class ChatSession : public dm::Session {
public:
  bool open = true;
  bool inSync = true;
  std::vector<const dm::User*> participants;
  bool isOpen() const override { return open; }
  bool isOpenAndInSync() const override { return open && inSync; }
  dm::UserIdentity currentPresentingParticipantIdentity() const override { return dm::UserIdentity(); }
  dm::UserIdentity currentControlingParticipantIdentity() const override { return dm::UserIdentity(); }
  bool isSessionParticipant(const SmartPtr<dm::User>& user) const override
  {
    for (const dm::User* p : participants)
      if (p == user.get()) return true;
    return false;
  }
  void serialize(sl::Message&) const override {}
};

// The read model of a running support case, as the test sets it.
class ChatRdModel : public dm::InquiryRdModelProjectionArchive {
public:
  SmartPtr<MemoryChat> chat{new MemoryChat("Chat~inquiry")};
  SmartPtr<MemoryChat> sessionChat;
  SmartPtr<MemoryChat> history;
  SmartPtr<dm::Session> session;
  SmartPtr<dm::Supporter> supporter;
  dm::SessionIdentity sessionId{"Session~s1"};
  bool connected = true, finished = false, active = true, interested = true, assigned = false, reserved = false;

  bool isConnectedToServer() const override { return connected; }
  bool isFinished() const override { return finished; }
  bool isActiveInquiry() const override { return active; }
  bool isAssignedSupporter(const SmartPtr<dm::Supporter>&) const override { return assigned; }
  bool isReservedSupporter(const SmartPtr<dm::Supporter>&) const override { return reserved; }
  bool hasAssignedSession() const override { return bool(session); }
  bool isWithActiveRemoteAccess() const override { return bool(session); }
  SmartPtr<dm::Session> assignedSession() const override { return session; }
  dm::SessionIdentity assignedSessionIdentity() const override { return sessionId; }
  SmartPtr<dm::Supporter> assignedSupporter() const override { return supporter; }
  bool hasAssignedChat() const override { return bool(chat); }
  SmartPtr<dm::Chat> assignedChat() const override { return SmartPtr<dm::Chat>(chat.get()); }
  SmartPtr<dm::Chat> assignedSessionChat() const override { return SmartPtr<dm::Chat>(sessionChat.get()); }
  SmartPtr<dm::Chat> assignedHistory() const override { return SmartPtr<dm::Chat>(history.get()); }
  dm::ChatRecord assignedChatRecords() const override { return chat ? chat->getChatRecord() : dm::ChatRecord(); }
  dm::ChatRecord assignedHistoryRecords() const override
  {
    return history ? history->getChatRecord() : dm::ChatRecord();
  }
  bool isMySelfInteresstedInChat(const SmartPtr<dm::User>&) const override { return interested; }

  // The events as the live read model emits them.
  void chatChanged() { mChatChanged(SmartPtr<dm::Chat>(chat.get())); }
  void historyChanged() { mHistoryChanged(SmartPtr<dm::Chat>(history.get())); }
};

struct ChatWorld {
  ChatWorld() : rpc(new FakeRpcService("home-a"))
  {
    services.registerType("RpcService", SmartPtr<::service::Service>(rpc.get()));
    repository.reset(service::DO_Repository::createIsolated_Repository(&services));
    rpc->serverTime = hx::time::DateTime::Current();
    // Copies published by their owners, so that each has its address.
    customer->setIdentity("User~kunde");
    customer->setForeign(true);
    customer->setObjAddr("home-a/User~kunde");
    name(*customer, "Kunde Müller");
    supporter->setIdentity("Supporter~s1");
    supporter->setForeign(true);
    supporter->setObjAddr("home-b/Supporter~s1");
    name(*supporter, "Supporter Bauer");
    model->supporter = SmartPtr<dm::Supporter>(supporter.get());
  }
  ~ChatWorld() { repository.reset(); }

  // The display name (a supporter's own setter needs its profile).
  static void name(dm::UserImpl& user, const std::string& text) { user.dm::UserImpl::alias(text); }
  // A posting by `who` at `time`.
  static SmartPtr<dm::Posting> posting(const dm::User& who, const dm::DateTime& time, const std::string& text,
                                       dm::PostType type = dm::CHAT)
  {
    SmartPtr<dm::Posting> p(new dm::Posting);
    p->senderName = who.displayName();
    p->senderIdentity = who.userIdentity();
    p->type = type;
    p->time = time;
    p->text = text;
    return p;
  }

  ::service::ServiceRepository services;
  SmartPtr<FakeRpcService> rpc;
  std::unique_ptr<service::DO_Repository> repository;
  SmartPtr<LoggedOnUserKind> customer{new LoggedOnUserKind};
  SmartPtr<SupporterKind> supporter{new SupporterKind};
  SmartPtr<ChatRdModel> model{new ChatRdModel};
};

}  // namespace application::testing
