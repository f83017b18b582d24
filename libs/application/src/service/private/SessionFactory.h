#pragma once
// application::service::SessionFactory: makes the support session of an
// inquiry as a whole and takes it apart again, one factory per job. A
// session is a compound: its session name (the number a customer types,
// stored under a lock code only the session knows), the published session
// and support-time meter, the session chat, the log-event poster into the
// inquiry's history chat; the inquiry's history and notes chats are found,
// never made.
//
// createSession asks for its five parts at once (history chat, notes chat,
// a new session chat, the supporter's company account, a free session
// name) and builds the session once all answered (the factory counts the
// answers itself); createSessionWithName
// opens a session again under its former number, lock code, chat and
// creation time. A number another lock code holds (dl_WrongLockCode) is
// given up for a new number and a new lock code, at most
// cMaxSessionNameAttempts names per job; then the job fails with
// dl_WrongLockCode. Any other failure of a part fails the job with the
// first error once all five answered; a part that is missing (no history
// or notes chat, no company account) fails it as well. Nothing made is
// taken back. Each creation writes a LogProfile line at its start and, on
// success only, one at its end, with the link's message counts.
//
// destroy removes the meter, the session, the session chat's two stored
// objects and the session name, all at once; one result after all four
// answered (the first error), counted by the job like a creation's parts.
// A session this process does not own is refused with sl_WrongState and
// nothing is removed.
//
// Life cycle as every factory's (FactoryLifeCycle): the facade's end
// silences a running job. Results are posted, never given inside the call.
// Thread rule: the main thread; no lock.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/values/DateTime.h"
#include "service/private/FactoryLifeCycle.h"

#include <string>

namespace application::dm {
class Chat;
class CompanyAccount;
class Identity;
class Inquiry;
class RemoteAccessConfigurationValue;
class Session;
class SessionName;
class SessionNameIdentity;
class Supporter;
}  // namespace application::dm

namespace application::service {

class SessionFactory : public FactoryLifeCycle {
public:
  using ConfigurationPtr = SmartPtr<dm::RemoteAccessConfigurationValue>;

  // Session names tried in one job before it gives up on taken numbers.
  static constexpr int cMaxSessionNameAttempts = 20;
  static constexpr const char* cSessionNumberPattern = "~~~~~~~~";
  static constexpr const char* cLockCodePattern = "~~~~~~~~";
  static constexpr const char* cStartLine = "session create start: ";
  static constexpr const char* cDoneLine = "session create done: ";

  static SmartPtr<SessionFactory> create(DO_Repository* repository);
  ~SessionFactory() override;

  void createSession(const SmartPtr<dm::Inquiry>& inquiry, const ConfigurationPtr& configuration,
                     const SmartPtr<dm::Supporter>& supporter, const Success& success, const Failure& failure);
  void createSessionWithName(const SmartPtr<dm::Inquiry>& inquiry, const ConfigurationPtr& configuration,
                             const dm::SessionNameIdentity& name, const std::string& lockCode,
                             const dm::Identity& chat, const dm::DateTime& creation,
                             const SmartPtr<dm::Supporter>& supporter, const Success& success,
                             const Failure& failure);
  void destroy(const SmartPtr<dm::Session>& session, const Done& success, const Failure& failure);

  // Eight random digits whose last five carry the major version.
  static std::string createVersionEncodedSessionId(unsigned int majorVersion);
  // The lock code of the session name tried last.
  const std::string& sessionNameLockCode() const { return mSessionNameLockCode; }
  // Session names tried in this job so far.
  int sessionNameAttempts() const { return mAttempts; }

private:
  explicit SessionFactory(DO_Repository* repository);

  void start(const SmartPtr<dm::Inquiry>& inquiry, const ConfigurationPtr& configuration,
             const SmartPtr<dm::Supporter>& supporter, const Success& success, const Failure& failure);
  void askForParts(const dm::Identity* foundChat, const dm::SessionNameIdentity* name, const std::string& lockCode);
  void onInquiryChatFound(const SmartPtr<dm::DomainObject>& chat);
  void onNotesChatFound(const SmartPtr<dm::DomainObject>& chat);
  void onSessionChatCreated(const SmartPtr<dm::DomainObject>& chat);
  void setCompanyAccount(const SmartPtr<dm::DomainObject>& account);
  void onSessionOnServerCreated(const SmartPtr<dm::DomainObject>& name);
  void findAndCreateFreeSessionName(const Success& success, const Failure& failure);
  void findAndCreateFreeSessionName(const std::string& name, const std::string& lockCode, const Success& success,
                                    const Failure& failure);
  void onSessionNameCreationError(hx::ErrorID error, const Success& success, const Failure& failure);
  void createAndSafeSessionNameLockCode();
  unsigned int majorVersion();
  void onAllObjsFound();
  void onFailure(hx::ErrorID error);
  void onRemoved();
  void onRemovalFailed(hx::ErrorID error);
  void release();
  void logTraffic(const char* prefix);

  SmartPtr<dm::Supporter> mSupporter;
  SmartPtr<dm::Chat> mSessionChat;
  SmartPtr<dm::Chat> mHistoryChat;
  SmartPtr<dm::Chat> mNotesChat;
  SmartPtr<dm::CompanyAccount> mCompanyAccount;
  SmartPtr<dm::Inquiry> mInquiry;
  SmartPtr<dm::SessionName> mSessionName;
  ConfigurationPtr mConfiguration;
  hx::ErrorID mLastError = hx::NoError;
  std::string mSessionNameLockCode;
  dm::DateTime mCreationTime;
  int mAttempts = 0;
};

}  // namespace application::service
