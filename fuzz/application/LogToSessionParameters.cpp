// The parameters of a session's "logToSession" come from any program of the
// session as a JSON text, made by a copy from one log event (its id, then
// its texts as one array). Whatever arrives is decoded as the owner's
// receiver decodes it; an event that reads is written again as a copy
// sends it, which must read back to the same event, and is logged into an
// owner's session whose chats record it. Nothing may crash, and nothing
// may throw beyond the message's own error.
#include "MessageFuzzing.h"
#include "RemoteParameters.h"
#include "domainmodel/log/LogEvent.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/SessionCreationHelper.h"
#include "domainmodel/session/SessionImpl.h"
#include "presentation/ArgCoder.h"
#include "support/MainThreadQueue.h"

#include <cstdlib>

namespace {

using application::dm::LogEvent;
using application::dm::SessionImpl;

// Counts the events posted into it.
class CountingChat : public application::dm::Chat {
public:
  void postLog(const std::string&, const LogEvent&) override { ++posted; }
  void postChat(const std::string&, const application::dm::UserIdentity&, const std::string&) override {}
  void postComment(const std::string&, const application::dm::Comment&) override {}
  void postToLocalOnly(const std::string&, const LogEvent&) override {}
  void setChatRecord(const application::dm::ChatRecord&) override {}
  application::dm::ChatRecord getChatRecord() const override { return application::dm::ChatRecord(); }
  std::string identity() const override { return "Chat~fuzz"; }
  int posted = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  static application::testing::MainThreadQueue main;
  LogEvent event;
  if (!fuzzing::decodeParameter(fuzzing::textOf(data, size), event)) return 0;
  LogEvent again;
  if (!fuzzing::decodeParameter(std::string(sl::Args(event)), again) || again.id != event.id || again.params != event.params)
    std::abort();

  const SmartPtr<CountingChat> chat(new CountingChat);
  const SmartPtr<application::dm::LogEventToChatService> poster(new application::dm::LogEventToChatService);
  poster->set(application::dm::LogEventToChatService::ChatPair(SmartPtr<application::dm::Chat>(chat.get()),
                                                                 SmartPtr<application::dm::Chat>()));
  const auto helper = application::dm::SessionCreationHelper::create(
      SmartPtr<application::dm::Supporter>(), SmartPtr<application::dm::Taxameter>(), poster,
      SmartPtr<application::dm::Inquiry>(), SmartPtr<application::dm::RemoteAccessConfigurationValue>(),
      SmartPtr<application::dm::Chat>(), application::dm::SessionNameIdentity("SessionName~1"), "",
      application::dm::SplashScreenUrlValue(), application::dm::DateTime());
  const SmartPtr<SessionImpl> session(new SessionImpl());
  session->set(helper);
  int answers = 0;
  session->logToSession(session->localCaller(), event, [&answers](const std::string&) { ++answers; },
                        [&answers](hx::ErrorID) { ++answers; });
  main.drain();
  if (answers != 1 || chat->posted != 1) std::abort();
  return 0;
}
