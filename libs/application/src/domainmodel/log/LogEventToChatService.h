#pragma once
// application::dm::LogEventToChatService ("LogEventToChatService", "1.0"):
// posts a support session's log events into the two chats of its support
// case (the inquiry's chat first, then the session's), as LOG postings by
// "System". A local object made by the session factory and by the live
// inquiry read model, bound to its pair of chats before onCreationDone.
// A chat of the pair that was never bound is skipped.
//
// Thread rule: the creating thread (the main thread); no locks.
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/log/LogEvent.h"

#include <utility>

namespace application::dm {

class Chat;

class LogEventToChatService : public DomainObjectTraits<LocalObject>, public hx::delegate::CallBack {
public:
  static constexpr const char* cTypeName = "LogEventToChatService";
  static constexpr const char* cVersion = "1.0";
  static constexpr const char* cAuthor = "System";
  using ChatPair = std::pair<SmartPtr<Chat>, SmartPtr<Chat>>;

  ~LogEventToChatService() override;
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  void set(const ChatPair& chats);
  void log(const LogEvent& event);

  void onCreationDone() override;
  void onShutdownBegin() override;

private:
  SmartPtr<Chat> mFirst;
  SmartPtr<Chat> mSecond;
};

}  // namespace application::dm
