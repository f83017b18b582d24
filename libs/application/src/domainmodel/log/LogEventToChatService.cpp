#include "domainmodel/log/LogEventToChatService.h"

#include "domainmodel/session/Chat.h"

namespace application::dm {

LogEventToChatService::~LogEventToChatService() { disconnect_all(); }

void LogEventToChatService::set(const ChatPair& chats)
{
  mFirst = chats.first;
  mSecond = chats.second;
}

void LogEventToChatService::log(const LogEvent& event)
{
  for (const SmartPtr<Chat>& chat : {mFirst, mSecond})
    if (chat) chat->postLog(cAuthor, event);
}

void LogEventToChatService::onCreationDone() { DomainObjectTraits<LocalObject>::onCreationDone(); }

void LogEventToChatService::onShutdownBegin()
{
  disconnect_all();
  DomainObjectTraits<LocalObject>::onShutdownBegin();
}

}  // namespace application::dm
