// Log events posted into the two chats of a support case.
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/ChatImpl.h"
#include "support/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace application::dm;
using application::testing::MainThreadQueue;

// A chat that writes down what it is asked to post, into a log shared by
// the pair.
class CallRecordingChat : public Chat {
public:
  CallRecordingChat(const std::string& name, std::vector<std::string>& calls) : mName(name), mCalls(calls) {}
  void postLog(const std::string& author, const LogEvent& event) override
  {
    std::string call = mName + " postLog " + author + " " + std::to_string(event.id);
    for (const std::string& param : event.params) call += " " + param;
    mCalls.push_back(call);
  }
  void postChat(const std::string&, const UserIdentity&, const std::string&) override { mCalls.push_back("chat"); }
  void postComment(const std::string&, const Comment&) override { mCalls.push_back("comment"); }
  void postToLocalOnly(const std::string&, const LogEvent&) override { mCalls.push_back("local"); }
  void setChatRecord(const ChatRecord&) override { mCalls.push_back("set"); }
  ChatRecord getChatRecord() const override { return ChatRecord(); }
  std::string identity() const override { return mName; }

private:
  std::string mName;
  std::vector<std::string>& mCalls;
};

SmartPtr<LogEventToChatService> serviceFor(const SmartPtr<Chat>& first, const SmartPtr<Chat>& second)
{
  SmartPtr<LogEventToChatService> service(new LogEventToChatService());
  service->set(LogEventToChatService::ChatPair(first, second));
  service->onCreationDone();
  return service;
}

TEST(LogEventToChatService, OneEventGoesToTheFirstChatThenTheSecondBySystem)
{
  std::vector<std::string> calls;
  const SmartPtr<Chat> inquiry(new CallRecordingChat("inquiry", calls));
  const SmartPtr<Chat> session(new CallRecordingChat("session", calls));
  const SmartPtr<LogEventToChatService> service = serviceFor(inquiry, session);
  EXPECT_EQ(service->getType(), "LogEventToChatService");
  EXPECT_EQ(service->getBehaviour(), LocalObject);
  service->log(LogEvent{LOG_SESSION_CONTROL_START, {"Anna", "Bert"}});
  EXPECT_EQ(calls, (std::vector<std::string>{"inquiry postLog System 23 Anna Bert", "session postLog System 23 Anna Bert"}));
}

TEST(LogEventToChatService, AnUnboundChatOfThePairIsSkipped)
{
  std::vector<std::string> calls;
  const SmartPtr<Chat> session(new CallRecordingChat("session", calls));
  serviceFor(SmartPtr<Chat>(), session)->log(LogEvent{LOG_RECORDING_STOPPED, {}});
  serviceFor(session, SmartPtr<Chat>())->log(LogEvent{LOG_RECORDING_STARTED, {}});
  serviceFor(SmartPtr<Chat>(), SmartPtr<Chat>())->log(LogEvent{LOG_RECORDING_STARTED, {}});
  EXPECT_EQ(calls, (std::vector<std::string>{"session postLog System 41", "session postLog System 40"}));
}

TEST(LogEventToChatService, EachRealChatHoldsOneLogPostingWithTheNumberLast)
{
  MainThreadQueue main;
  std::vector<SmartPtr<ChatImpl>> chats;
  for (int i = 0; i < 2; ++i) {
    SmartPtr<ChatImpl> chat(new ChatImpl());
    chat->onCreationDone();
    chats.push_back(chat);
  }
  const SmartPtr<LogEventToChatService> service =
      serviceFor(SmartPtr<Chat>(chats[0].get()), SmartPtr<Chat>(chats[1].get()));
  service->log(LogEvent{LOG_SESSION_START, {}});
  for (const SmartPtr<ChatImpl>& chat : chats) {
    const ChatRecord record = chat->getChatRecord();
    ASSERT_EQ(record.size(), 1u);
    const Posting& posting = *record.begin()->second;
    EXPECT_EQ(posting.type, LOG);
    EXPECT_EQ(posting.senderName, "System");
    EXPECT_EQ(posting.text, "");
    EXPECT_EQ(posting.senderIdentity, "");
    EXPECT_EQ(posting.tokens, (std::vector<std::string>{"4"}));
    chat->onShutdownBegin();
  }
  service->onShutdownBegin();
  main.drain();
}

}  // namespace
