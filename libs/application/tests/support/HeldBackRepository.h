#pragma once
// A repository facade whose finds of server-stored, published (users
// among them) and chat objects and of sessions are held back until the
// test answers them, one
// by one and in any order, so that answers "at once", answers from the
// queue and overlapping finds can be told apart. Local objects are made by
// the real local repository, in which the read models, the log service and
// the scripted objects of the tests are registered. A service registry
// with a fixed server time is handed to what the test makes.
// Test thread only (a MainThreadQueue).
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/FakeRpcService.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace application::testing {

class HeldBackRepository : public service::DO_Repository {
public:
  struct Find {
    std::string kind;  // "server", "distributed", "chat" or "session"
    std::string what;  // the identity or address asked for
    Success success;
    Failure failure;
  };

  explicit HeldBackRepository(::service::ServiceRepository* services) : DO_Repository(services, ISOLATED_SETUP)
  {
    localRepo()->creator().registerType<dm::InquiryRdModelProjectionActive>();
    localRepo()->creator().registerType<dm::InquiryRdModelProjectionArchive>();
    localRepo()->creator().registerType<dm::LogEventToChatService>();
  }

  void findOnServer(const dm::Identity& identity, const Success& success, const Failure& failure) override
  {
    held.push_back({"server", identity, success, failure});
  }
  void findDistributed(const std::string& address, const Success& success, const Failure& failure) override
  {
    held.push_back({"distributed", address, success, failure});
  }
  void findChat(const dm::Identity& chat, const Success& success, const Failure& failure) override
  {
    held.push_back({"chat", chat, success, failure});
  }
  void findSessionByInquiry(const SmartPtr<dm::Inquiry>& inquiry, const SessionFound& success,
                            const Failure& failure) override
  {
    const SessionFound found = success;
    held.push_back({"session", inquiry ? std::string(inquiry->assignedSession()) : std::string(),
                    [found](const SmartPtr<dm::DomainObject>& object) {
                      if (found) found(SmartPtr<dm::Session>(dynamic_cast<dm::Session*>(object.get())));
                    },
                    failure});
  }

  // "kind what" of every find not answered yet, in the order asked.
  std::vector<std::string> pending() const
  {
    std::vector<std::string> listed;
    for (const Find& find : held) listed.push_back(find.kind + " " + find.what);
    return listed;
  }
  std::size_t count(const std::string& kind, const std::string& what) const
  {
    return static_cast<std::size_t>(std::count_if(held.begin(), held.end(), [&](const Find& find) {
      return find.kind == kind && find.what == what;
    }));
  }
  // Answers the oldest held find of that kind and target with the object,
  // or with the error; false when none is held.
  template <class T>
  bool answer(const std::string& kind, const std::string& what, const SmartPtr<T>& object)
  {
    Find find;
    if (!take(kind, what, find)) return false;
    if (find.success) find.success(SmartPtr<dm::DomainObject>(object.get()));
    return true;
  }
  bool fail(const std::string& kind, const std::string& what, hx::ErrorID error = hx::hx_WrongName)
  {
    Find find;
    if (!take(kind, what, find)) return false;
    if (find.failure) find.failure(error);
    return true;
  }
  // The newest held find of that kind and target (for answers that arrive
  // out of order).
  bool answerNewestWithError(const std::string& kind, const std::string& what, hx::ErrorID error)
  {
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
      if (it->kind != kind || it->what != what) continue;
      const Find find = *it;
      held.erase(std::next(it).base());
      if (find.failure) find.failure(error);
      return true;
    }
    return false;
  }

  std::vector<Find> held;

private:
  bool take(const std::string& kind, const std::string& what, Find& out)
  {
    const auto it = std::find_if(held.begin(), held.end(),
                                 [&](const Find& find) { return find.kind == kind && find.what == what; });
    if (it == held.end()) return false;
    out = *it;
    held.erase(it);
    return true;
  }
};

// A session with a settable chat identity and participants.
class ScriptedSession : public dm::Session {
public:
  bool isOpen() const override { return true; }
  void serialize(sl::Message&) const override {}
  dm::UserIdentity currentPresentingParticipantIdentity() const override { return dm::UserIdentity(); }
  dm::UserIdentity currentControlingParticipantIdentity() const override { return dm::UserIdentity(); }
  std::string sessionChatIdentity() const override { return chat; }
  bool isSessionParticipant(const SmartPtr<dm::User>& user) const override
  {
    return user && std::find(participants.begin(), participants.end(), user->userIdentity()) != participants.end();
  }
  std::string chat;
  std::vector<std::string> participants;
};

// A chat whose record the test sets; records what it was given.
class ScriptedChat : public dm::Chat {
public:
  void postLog(const std::string&, const dm::LogEvent&) override
  {
    if (journal) journal->push_back("log " + getIdentity());
  }
  void postChat(const std::string&, const dm::UserIdentity&, const std::string&) override {}
  void postComment(const std::string&, const dm::Comment&) override {}
  void postToLocalOnly(const std::string&, const dm::LogEvent&) override {}
  void setChatRecord(const dm::ChatRecord& given) override
  {
    record = given;
    ++recordsSet;
    if (journal) journal->push_back("records " + getIdentity());
  }
  dm::ChatRecord getChatRecord() const override { return record; }
  std::string identity() const override { return getIdentity(); }
  dm::ChatRecord record;
  int recordsSet = 0;
  std::vector<std::string>* journal = nullptr;
};

}  // namespace application::testing
