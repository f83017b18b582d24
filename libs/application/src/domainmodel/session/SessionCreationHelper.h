#pragma once
// application::dm::SessionCreationHelper: what the session factory gathered
// for a new support session, handed to SessionImpl::set before the
// session's creation completes. A plain holder; the thread that made it.
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/session/SessionNameIdentity.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/SplashScreenUrlValue.h"

#include <string>

namespace application::dm {

class Chat;
class Inquiry;
class LogEventToChatService;
class RemoteAccessConfigurationValue;
class Supporter;
class Taxameter;

class SessionCreationHelper : public hx::smart_ptr::Obj {
public:
  static SmartPtr<SessionCreationHelper> create(
      const SmartPtr<Supporter>& supporter, const SmartPtr<Taxameter>& taxameter,
      const SmartPtr<LogEventToChatService>& logEventToChat, const SmartPtr<Inquiry>& inquiry,
      const SmartPtr<RemoteAccessConfigurationValue>& configuration, const SmartPtr<Chat>& notesChat,
      const SessionNameIdentity& sessionName, const std::string& lockCode, const SplashScreenUrlValue& splashScreen,
      const DateTime& creationTime)
  {
    SmartPtr<SessionCreationHelper> helper(new SessionCreationHelper);
    helper->m_supporter = supporter;
    helper->m_taxameter = taxameter;
    helper->m_logEventToChat = logEventToChat;
    helper->m_inquiry = inquiry;
    helper->m_configuration = configuration;
    helper->m_notesChat = notesChat;
    helper->m_sessionNameIdentity = sessionName;
    helper->m_lockCode = lockCode;
    helper->m_guestEndSplashScreen = splashScreen;
    helper->m_creationTime = creationTime;
    return helper;
  }

  SmartPtr<Supporter> m_supporter;
  SmartPtr<Taxameter> m_taxameter;
  SmartPtr<LogEventToChatService> m_logEventToChat;
  SmartPtr<Inquiry> m_inquiry;
  SmartPtr<RemoteAccessConfigurationValue> m_configuration;
  SmartPtr<Chat> m_notesChat;
  std::string m_sessionNameIdentity;
  std::string m_lockCode;
  SplashScreenUrlValue m_guestEndSplashScreen;
  DateTime m_creationTime;
};

}  // namespace application::dm
