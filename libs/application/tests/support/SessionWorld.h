#pragma once
// Support sessions in the tests: two processes of one stand-in store, the
// supporter's ("home-s", the session's owner), a customer's ("home-c") and
// another participant's ("home-d"),
// with the inquiry, session, consent and recorder types registered; a
// supporter logged in as the owner, an inquiry of the owner, chats that
// record what they are asked to post, and the route that hands the calls
// each process makes to the other process's receiver. Test thread only
// (a MainThreadQueue).
#include "DrivenClock.h"
#include "TextConversion.h"
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/log/RecorderEntity.h"
#include "domainmodel/session/AccessControlService.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "middleware/common/Addr.h"
#include "presentation/JsonMessage.h"
#include "support/MainThreadQueue.h"
#include "support/SessionLogDoubles.h"
#include "support/SharedStore.h"
#include "support/UserWorld.h"
#include "time/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace application::testing {

// A chat that writes down the log events and comments it is asked to post,
// as "<chat> <id> <first parameter>" (for this program's copy only: "<chat>
// local <id> <first parameter>") and "<chat> comment <caption>"; `details`
// holds each event whole, as "<sender>|<id>|<parameters joined by |>", and
// each comment as "<sender>|comment|<caption>|<value>".
class PostingsChat : public dm::Chat {
public:
  PostingsChat(const std::string& name, std::vector<std::string>& calls) : mName(name), mCalls(calls) {}
  void postLog(const std::string& sender, const dm::LogEvent& event) override
  {
    mCalls.push_back(mName + " " + std::to_string(static_cast<int>(event.id)) +
                     (event.params.empty() ? std::string() : " " + event.params.front()));
    note(sender, event);
  }
  void postChat(const std::string&, const dm::UserIdentity&, const std::string&) override {}
  void postComment(const std::string& sender, const dm::Comment& comment) override
  {
    mCalls.push_back(mName + " comment " + comment.caption);
    details.push_back(sender + "|comment|" + comment.caption + "|" + comment.value);
  }
  void postToLocalOnly(const std::string& sender, const dm::LogEvent& event) override
  {
    mCalls.push_back(mName + " local " + std::to_string(static_cast<int>(event.id)) +
                     (event.params.empty() ? std::string() : " " + event.params.front()));
    note(sender, event);
  }
  void setChatRecord(const dm::ChatRecord&) override {}
  dm::ChatRecord getChatRecord() const override { return dm::ChatRecord(); }
  std::string identity() const override { return "Chat~" + mName; }

  std::vector<std::string> details;

private:
  void note(const std::string& sender, const dm::LogEvent& event)
  {
    std::string line = sender + "|" + std::to_string(static_cast<int>(event.id));
    for (const std::string& p : event.params) line += "|" + p;
    details.push_back(line);
  }

  std::string mName;
  std::vector<std::string>& mCalls;
};

// A recorder whose stop the test decides: it records the calls and is
// stopped only when `stops` is set. Its two states and the figures of its
// recording are the test's too (show announces them).
class RecorderDouble : public dm::RecorderEntity {
public:
  static inline bool stops = true;
  static inline bool possible = true;
  static inline std::vector<std::string> calls;
  void userWishStart() override { calls.push_back("wishStart"); }
  void finallyStop() override { calls.push_back("finallyStop"); }
  bool isRecordingPossible() const override { return possible; }
  bool isStopped() const override { return stops; }
  bool isRecording() const override { return recording; }
  bool isPause() const override { return paused; }
  std::uint32_t getRecordingDurationMs() const override { return durationMs; }
  std::uint32_t getRecordingSizeBytes() const override { return sizeBytes; }
  void show(bool isRecording, bool isPaused)
  {
    recording = isRecording;
    paused = isPaused;
    notifyChange();
  }
  bool recording = false;
  bool paused = false;
  std::uint32_t durationMs = 0;
  std::uint32_t sizeBytes = 0;
};

// A wall clock that moves on by `stepQs` at every reading once `driving`
// is set, so that waits of seconds pass within a few thousand readings.
class SessionProcess : public UserProcess {
public:
  // A given store client (one that refuses some calls, say) replaces the
  // plain one.
  SessionProcess(SharedStore& shared, const std::string& home,
                 const SmartPtr<FakeKeyValueService>& store = SmartPtr<FakeKeyValueService>())
      : UserProcess(shared, home, std::nullopt, store)
  {
    facade->serverDO_Repo()->creator().registerType<dm::Inquiry>();
    facade->serverDO_Repo()->creator().registerType<dm::InquiryDescription>();
    dm::InquiriesImpl::registerTypes(facade->serverDO_Repo()->creator());
    service::DistributedDO_Repository& distributed = *facade->distributedDO_Repo();
    distributed.creator().registerType<dm::SessionImpl>();
    distributed.creator().registerType<dm::Taxameter>();
    distributed.creator().registerType<dm::LoggedOnUser>();
    distributed.creator().registerType<dm::ConsoleUser>();
    service::LocalDO_Repository& local = *facade->localRepo();
    local.creator().registerType<dm::AccessControlService>();
    local.creator().registerType<RecorderDouble>();
    local.creator().registerType<dm::TaskList>();
  }
};

// A configuration read from its stored form; `log` is the session-log
// folder.
inline SmartPtr<dm::RemoteAccessConfigurationValue> configuration(const std::string& log, int startedAs = 0,
                                                                  bool ask = false, bool password = false,
                                                                  bool zud = false, bool showMeter = true)
{
  const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  const std::string text = "[[\"1.3\"," + std::to_string(startedAs) + ",true,21,3," + flag(showMeter) + "," +
                           flag(ask) + ",false,false,false,\"" + log + "\"," + flag(zud) + ",false,[]," +
                           flag(password) + ",false,false,true]]";
  const SmartPtr<dm::RemoteAccessConfigurationValue> value = dm::RemoteAccessConfigurationValue::createWithDefaults();
  sl::JsonMessage message;
  message.reset(text);
  value->deserialize(message);
  return value;
}

class SessionWorld : public ::testing::Test {
protected:
  SessionWorld()
  {
    RecorderDouble::stops = true;
    RecorderDouble::possible = true;
    RecorderDouble::calls.clear();
    for (SessionProcess* p : {&owner, &customer}) p->rpc->serverTime = hx::time::DateTime(cStart, 250);
    supporter = keep(owner.createUser<SupporterKind>("pc-s"));
    main.drain();
    inquiry = obtainInquiry(owner, true);
    // The supporter's inquiry, as the session factory finds it.
    if (inquiry) inquiry->overtakeInquiryBySupporter(SmartPtr<dm::Supporter>(supporter.get()));
    main.drain();
  }
  ~SessionWorld() override
  {
    for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->onShutdownBegin();
    made.clear();
    main.drain();
  }

  template <class T>
  SmartPtr<T> keep(const SmartPtr<T>& object)
  {
    if (object) made.push_back(SmartPtr<dm::DomainObject>(object.get()));
    return object;
  }
  // An object the test shut down itself.
  void forget(const dm::DomainObject* object)
  {
    made.erase(std::remove_if(made.begin(), made.end(),
                              [object](const SmartPtr<dm::DomainObject>& o) { return o.get() == object; }),
               made.end());
  }
  SmartPtr<dm::Inquiry> obtainInquiry(SessionProcess& process, bool create, const std::string& name = "i1")
  {
    SmartPtr<dm::Inquiry> got;
    const service::DO_Repository::Success success = [&got](const SmartPtr<dm::DomainObject>& object) {
      got = SmartPtr<dm::Inquiry>(dynamic_cast<dm::Inquiry*>(object.get()));
    };
    if (create)
      process.facade->createOnServer(dm::Identity("Inquiry~" + name), success, {});
    else
      process.facade->findOnServer(dm::Identity("Inquiry~" + name), success, {});
    main.drain();
    return keep(got);
  }

  // The owner's session, created as the factory does.
  SmartPtr<dm::SessionImpl> createSession(const SmartPtr<dm::RemoteAccessConfigurationValue>& config,
                                          const dm::DateTime& created = dm::DateTime(cStart - 60, 0))
  {
    meter = keep(owner.facade->createDistributed<dm::Taxameter>());
    logToChat = new dm::LogEventToChatService;
    inquiryChat = new PostingsChat("inquiry", postings);
    sessionChat = new PostingsChat("session", postings);
    logToChat->set(dm::LogEventToChatService::ChatPair(inquiryChat, sessionChat));
    const auto helper = dm::SessionCreationHelper::create(
        SmartPtr<dm::Supporter>(supporter.get()), meter, logToChat, inquiry, config, SmartPtr<dm::Chat>(),
        dm::SessionNameIdentity("SessionName~12345678"), "lock", dm::SplashScreenUrlValue(), created);
    const SmartPtr<dm::SessionImpl> session = keep(owner.facade->createDistributed<dm::SessionImpl>(
        helper, dm::SessionImpl::ChatPair(inquiryChat, sessionChat)));
    main.drain();
    return session;
  }

  // A participant of the inquiry: the user's description, joined at
  // `joined` seconds after the start (and `ms` milliseconds).
  SmartPtr<dm::ClientInInquiryDescription> join(const SmartPtr<dm::User>& user, std::int64_t joined, int ms = 0)
  {
    const SmartPtr<dm::ClientInInquiryDescription> entry = dm::ClientInInquiryDescription::createByUser(user);
    entry->initialJoinDateTime(dm::DateTime(cStart + joined, static_cast<std::uint32_t>(ms)));
    inquiry->updateUserDescription(entry);
    inquiry->updateUserIdentity(entry);
    main.drain();
    return entry;
  }

  // The copy of the session in the customer's process.
  SmartPtr<dm::SessionImpl> copyOf(const SmartPtr<dm::SessionImpl>& session)
  {
    SmartPtr<dm::SessionImpl> copy;
    customer.facade->distributedDO_Repo()->findAs<dm::SessionImpl>(
        session->getAddr(), [&copy](const SmartPtr<dm::SessionImpl>& found) { copy = found; },
        [](hx::ErrorID e) { ADD_FAILURE() << "the copy was not found: " << hx::toString(e); });
    main.drain();
    return copy;
  }

  // Hands every call a process made to another client to that client's
  // receiver, with the calling process as the sender; until none is left.
  void route()
  {
    for (int round = 0; round < 20; ++round) {
      bool any = false;
      for (SessionProcess* from : {&owner, &customer, &other}) {
        std::vector<FakeRpcService::ClientCall> calls;
        calls.swap(from->rpc->calls);
        for (const FakeRpcService::ClientCall& call : calls) {
          any = true;
          const ::service::middleware::Addr addr(call.addr);
          SessionProcess* to = &customer;
          for (SessionProcess* p : {&owner, &other})
            if (addr.endpoint() == p->rpc->home()) to = p;
          const std::string method = call.addr.substr(call.addr.find('/') + 1);
          to->rpc->rcv()->invoke(method, from->rpc->home(), call.params, call.onResult, call.onError);
        }
      }
      main.drain();
      if (!any) break;
    }
  }

  // What the session's chats were asked to post with that log id.
  std::vector<std::string> logged(dm::LogID id) const
  {
    std::vector<std::string> found;
    const std::string marker = " " + std::to_string(static_cast<int>(id));
    for (const std::string& p : postings)
      if (p.rfind("session" + marker, 0) == 0) found.push_back(p.substr(std::string("session").size() + 1));
    return found;
  }

  static constexpr std::int64_t cStart = 1700000000;

  MainThreadQueue main;
  SharedStore shared;
  SessionProcess owner{shared, "home-s"};
  SessionProcess customer{shared, "home-c"};
  SessionProcess other{shared, "home-d"};
  std::vector<SmartPtr<dm::DomainObject>> made;
  SmartPtr<SupporterKind> supporter;
  SmartPtr<dm::Inquiry> inquiry;
  SmartPtr<dm::Taxameter> meter;
  SmartPtr<dm::LogEventToChatService> logToChat;
  SmartPtr<dm::Chat> inquiryChat, sessionChat;
  std::vector<std::string> postings;
};

}  // namespace application::testing
