#pragma once
// application::dm::SessionImpl: the support session. The supporter's
// process creates and publishes it (the owner); every other participant's
// process holds a copy that follows the stored form and reaches the owner
// through the nine remote functions, which run only on the owner.
//
// Life: state -1 from construction; the owner gets set() with the creation
// helper and the chat pair, then onCreationDone sets the session up
// (comments, log folder and writer, session password, consent service,
// first presenter, policies, recorder, the watch on the inquiry) and opens
// it. A copy looks its inquiry up, forwards its log events to the owner and
// opens; afterwards it only ever shows what the owner stored: open or
// closed. close leads to SESSION_STOPPING_RECORD; the closing states after
// it are the session's own reaction to its changes: every change of the
// owner's session runs its end checks at once, nested inside the change
// (the change signal itself reaches the other observers later, merged), so
// each check first tests the state it starts from. close answers once the
// session is SESSION_CLOSED and has left its inquiry.
//
// Callers: each remote function checks the caller's endpoint first and
// answers sl_WrongState, posted and without any change, to a caller that
// may not ask. The owner may ask everything; a participant's program may
// act for the identities of its own endpoint (present, stop presenting,
// stop controlling, its emergency stop, grant or revoke for itself); close
// and logToSession are open to the program of any present or past
// participant.
//
// Queries that need the inquiry answer empty (no participants, a null
// main participant, no password, not the owner) on a copy whose inquiry
// was not found, and isSessionOwner answers false without an owner.
//
// Thread rule: the thread that created it (the main thread); no locks.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/log/LogEvent.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/SessionCreationHelper.h"
#include "domainmodel/session/SessionState.h"
#include "domainmodel/user/LastingUserDescriptions.h"
#include "domainmodel/values/Comment.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/SplashScreenUrlValue.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace tirem {
class VersionInfo;
}
namespace hx::io {
class Path;
}

namespace application::dm {

class AccessControlService;
class Chat;
class ChatToFileService;
class ClientInInquiryDescription;
class ClientInInquiryDescriptions;
class Inquiry;
class InquiryDescription;
class LogEventService;
class LogEventToChatService;
class LogPaths;
class OwnerOfInquiryDescription;
class RecorderEntity;
class RemoteAccess;
class RemoteAccessConfigurationValue;
class SessionCommentCollector;
class Supporter;
class TaskList;
class Taxameter;
class User;

class SessionImpl : public Session {
public:
  using DescriptionPtr = SmartPtr<LastingUserDescription>;
  using OwnerPtr = SmartPtr<OwnerOfInquiryDescription>;
  using ChatPair = std::pair<SmartPtr<Chat>, SmartPtr<Chat>>;
  using Continuation = boost::function<void(const DescriptionPtr&)>;

  // The longest wait for the recorder to stop, polled every millisecond.
  static constexpr std::uint32_t cRecorderStopWaitMs = 5000;

  SessionImpl();
  ~SessionImpl() override;

  // ---- domain-object protocol -------------------------------------------
  void onCreationDone() override;
  void onShutdownBegin() override;
  void serialize(sl::Message& message) const override;
  using DistributedDO_Base::deserialize;
  void deserialize(sl::Message& message, const tirem::VersionInfo& version) override;

  // ---- remote functions (caller first) ------------------------------------
  void close(const std::string& caller, const Result& ok, const Failure& err) override;
  void startPresentScreen(const std::string& caller, const UserIdentity& identity, const Result& ok,
                          const Failure& err);
  void stopPresentScreen(const std::string& caller, const UserIdentity& identity, const Result& ok,
                         const Failure& err);
  void startControlingPresenter(const std::string& caller, const UserIdentity& identity, const Result& ok,
                                const Failure& err);
  void stopControlingPresenter(const std::string& caller, const UserIdentity& identity, const Result& ok,
                               const Failure& err);
  void logToSession(const std::string& caller, const LogEvent& event, const Result& ok, const Failure& err);
  void grantAccess(const std::string& caller, const UserIdentity& identity, const Result& ok, const Failure& err);
  void revokeAccess(const std::string& caller, const UserIdentity& identity, const Result& ok,
                    const Failure& err);
  void emergencyRemoteAccessStop(const std::string& caller, const UserIdentity& identity, const Result& ok,
                                 const Failure& err);

  // ---- operations of the owner ----------------------------------------------
  void ignoreRemainingComments();
  void addSessionCommentValue(std::int32_t id, const std::string& value);
  void postComment(const std::string& sender, const Comment& comment) const;
  // sl_WrongState without a recorder; tirem_NotImplemented when nothing can
  // be recorded now (the wish stays recorded).
  hx::ErrorID startRecording();
  void pauseRecording();
  void resumeRecording();
  void stopRecording();
  void hibernateSession();
  void setComputerIdentityToApplyComputerIoDevicePolicy(std::uint32_t policy);
  void setComputerIdentityToApplySessionEndPolicy(std::uint32_t policy);

  // ---- set-up (the owner, before creation completes) ------------------------
  void set(const SmartPtr<SessionCreationHelper>& helper);
  void set(const ChatPair& chats);
  // The remote-access view of the supporter's current resource, which the
  // recorder records through and which tells whether the presenter still
  // reaches the secure screens; the session's creator hands it in.
  void set(const SmartPtr<RemoteAccess>& remoteAccess);
  void taxameterIdentity(const std::string& identity);
  void state(SessionState state);

  // ---- queries ---------------------------------------------------------------
  SessionState state() const { return m_state; }
  bool is(SessionState state) const { return m_state == state; }
  bool isOpen() const override { return m_state == SESSION_OPEN; }
  bool isClosing() const { return m_state != SESSION_OPEN && m_state != SESSION_CLOSED; }
  bool isClosed() const { return m_state == SESSION_CLOSED; }
  bool isWaitingForFinishingComments() const;
  bool isOpenAndInSync() const override;
  bool isLocalCreatedSession() const { return !isForeign(); }
  bool isRecording() const override { return m_isRecording; }
  bool isPauseRecording() const override { return m_isPauseRecording; }
  bool isRecordingHidden() const override;
  bool hasTaxameter() const;
  bool startedAsRemoteAccess() const;
  bool startedAsPresentation() const;
  OwnerPtr sessionOwner() const { return m_sessionOwner; }
  DescriptionPtr currentPresentingParticipant() const override { return m_presenter; }
  DescriptionPtr currentControlingParticipant() const override { return m_controler; }
  UserIdentity currentPresentingParticipantIdentity() const override;
  UserIdentity currentControlingParticipantIdentity() const override;
  UserIdentity mainParticipantIdentity() const;
  ClientInInquiryDescriptions participants() const;
  DescriptionPtr mainParticipant() const;
  LastingUserDescriptions participantsWithOwner() const;
  LastingUserDescriptions participantsEverWithOwner() const;
  bool isSessionOwner(const SmartPtr<User>& user) const;
  bool isSessionParticipant(const SmartPtr<User>& user) const;
  bool wasSessionParticipant(const SmartPtr<User>& user) const;
  bool isCurrentPresentingParticipant(const SmartPtr<User>& user) const override;
  bool isCurrentPresentingParticipant(const UserIdentity& identity) const;
  bool isCurrentControlingParticipant(const SmartPtr<User>& user) const;
  bool isInSession(const UserIdentity& identity) const override;
  bool hasOneClient() const;
  bool sessionHadAtLeastOneClient() const { return !m_firstClientTime.empty(); }
  // Had a client, and none is within the inquiry now.
  bool lastGuestHasLeftSession() const;
  // Always empty: nobody keeps that list.
  ClientInInquiryDescriptions everAttendedClients() const;
  const SplashScreenUrlValue& guestEndSplashScreenUrl() const { return m_guestEndSplashScreen; }
  DateTime creationTime() const override { return m_creationTime; }
  std::string creationTimeAsString() const;
  std::uint32_t durationSec() const override;
  std::string sessionChatIdentity() const override { return m_sessionChatIdentity; }
  SessionNameIdentity sessionNameIdentity() const override { return SessionNameIdentity(m_sessionNameIdentity); }
  std::string sessionNameLockCode() const override { return m_sessionNameLockCode; }
  std::string taxameterIdentity() const { return m_taxameterIdentity; }
  std::string inquiryIdentity() const { return m_inquiryIdentity; }
  std::string sessionPassword() const;
  void sessionPassword(const std::string& password);
  void generatePassword();
  const SmartPtr<Inquiry>& inquiry() const { return m_inquiry; }
  SmartPtr<TaskList> tasks() const;
  SessionComments currentActiveSessionComments() const;
  bool hasOutStandingSessionComments() const;
  bool hasSessionComments() const;
  std::string logFilePath() const;
  bool hasToMinimizeRH_Module() const;
  bool hasToMinimizeAdHocModule() const;
  SmartPtr<RemoteAccessConfigurationValue> remoteAccessConfig() const override { return m_remoteAccessConfig; }
  const SmartPtr<AccessControlService>& accessControl() const { return m_accessControl; }
  const SmartPtr<RecorderEntity>& recorder() const { return m_recorder; }
  const SmartPtr<Taxameter>& taxameter() const { return m_taxameter; }

  static DescriptionPtr getLastingUserDescription(const SmartPtr<ClientInInquiryDescription>& entry);
  static DescriptionPtr getLastingUserDescription(const OwnerPtr& owner);
  // The description's user identity and display name; empty for none.
  using Session::getIdentity;
  static UserIdentity getIdentity(const DescriptionPtr& description);
  static std::string displayName(const DescriptionPtr& description);

  // ---- log events --------------------------------------------------------------
  void logUserEvent(const DescriptionPtr& user, LogID id);
  void logUserEvent(const OwnerPtr& owner, LogID id);
  void logUserEvent(const SmartPtr<ClientInInquiryDescription>& participant, LogID id);
  void onLogEvent(const LogEvent& event);
  // A recording event: with the recording hidden from the guests straight
  // into this program's own copies of the two chats, else onLogEvent.
  void writeToChatOrDirectToFile(const LogEvent& event);
  // The event as "System" into this program's copies of the inquiry's chat
  // and the session chat only; no other participant gets it.
  void writeDirectToFileLog(const LogEvent& event);

  // ---- presenter, controller and access ----------------------------------------
  void setPresenter(const DescriptionPtr& presenter);
  void resetPresenter() { setPresenter(DescriptionPtr()); }
  void setControler(const DescriptionPtr& controler);
  void resetControler() { setControler(DescriptionPtr()); }
  void requestSetPresenter(const DescriptionPtr& participant);
  void userAcceptsAccessRequest(bool asked, const Continuation& continuation, const DescriptionPtr& participant);
  void userDeniedAccessRequest(hx::ErrorID error, const DescriptionPtr& participant);
  void setPresenterAndControlerWhenFirstJoiner();
  void setSessionOwnerToControllerAfterSetPresenter(const DescriptionPtr& participant);
  void tryEnableZUD(const DescriptionPtr& participant);
  void internalRevokeAccessOfUser(const UserIdentity& identity);

  // ---- closing, meter and comments ----------------------------------------------
  void awaitAndSignalizeClosedSession(bool* done, const Result& ok, const Failure& err);
  void removeAllUserAtSessionClose();
  void stopTaxameter();
  void tryStartTaxameter();
  bool taxameterCanBeUsed() const;
  void checkIfFirstGuestTriggersComments();
  void handleInvisibleFirstGuestComments();
  static void notifySuccess(const Result& ok);
  static void notifyFailure(const Failure& err, hx::ErrorID error);

  // ---- the inquiry's participants ------------------------------------------------
  void onInquiryOfLocalSessionChanged();
  void onInquiryOfForeignSessionChanged();
  void updatePresentingParticipant();
  void updateControlingParticipant();
  void updateFileTransfers();
  void updateSysInfoGatherer();
  void pauseTaxameterIfNoMoreGuest();

  // ---- end progression, recording mirror, presenter report ----------------------
  // Announces the change and, on the owner, runs the end checks at once.
  void notifyChange() override;
  // The session's reaction to its own changes, which leads a closing
  // session from SESSION_STOPPING_RECORD to SESSION_CLOSED: the four
  // checks below in order, each doing its step only in its own state.
  void onSessionChanged();
  // 1 to 2 once neither the recording nor the pause flag is set.
  void checkForSessionRecordStopped();
  // 2 to 3, then completeComments.
  void checkForSupportCaseSessionEndComments();
  // A support case looks its description up and stays in 3 until the
  // answer; any other session goes on to 4.
  void completeComments();
  // The description search failed: 3 to 4 without the facts.
  void finishCollectingComments(hx::ErrorID error);
  // Posts the six facts of the support case into the session chat, then 3
  // to 4.
  void onInquiryDescriptionForLogFound(const SmartPtr<InquiryDescription>& description,
                                       const SmartPtr<Inquiry>& inquiry);
  // In 4: the end comments become active (invisible ones are posted), and
  // with no active comment left 4 to 5.
  void checkForSessionEndComments();
  // In 5: with the report flag and a report creator 6 and the report task;
  // otherwise 0 (without a creator no report could ever come).
  void checkForGenerateReport();
  void startGenerateReport();
  // The report task is over: 0, from whatever state.
  void onReportCreationDone();
  // Keeps the recording and pause flags in line with the recorder and logs
  // the recording events.
  void onRecorderChanged();
  // The presenting user's object changed: logReportAboutPresentingUser.
  void onCurrentPresentingUserChanged();
  // Logs why the presenter disappeared, when its life sign tells.
  void logReportAboutPresentingUser();

protected:
  // The set-up steps of the owner, in their order.
  void setupSessionLogging();
  void setupSessionPswd();
  void createAccessControlService();
  void forceInitialViewPolicy();
  void overtakeDefaultSessionPolicies();
  void setupRecorder();

private:
  enum class Entitled { Owner, OwnerOrNamed, OwnerOrParticipant };
  // Whether `caller` may run a function of that kind for `identity`; a
  // refusal is answered on `err`.
  bool admits(const std::string& caller, Entitled who, const UserIdentity& identity, const Failure& err) const;
  bool isParticipantsProgram(const std::string& caller) const;
  void configureComments();
  void waitForRecorderStop();
  DescriptionPtr findParticipant(const UserIdentity& identity) const;

  std::string m_sessionNameIdentity;
  std::string m_sessionNameLockCode;
  SessionState m_state = SESSION_NOT_CREATED;
  bool m_isRecording = false;
  bool m_isPauseRecording = false;
  OwnerPtr m_sessionOwner;
  SmartPtr<Supporter> m_supporter;
  DescriptionPtr m_presenter;
  DescriptionPtr m_controler;
  std::string m_sessionChatIdentity;
  std::string m_taxameterIdentity;
  std::string m_inquiryIdentity;
  SplashScreenUrlValue m_guestEndSplashScreen;
  std::unique_ptr<SessionCommentCollector> m_comments;
  SmartPtr<Inquiry> m_inquiry;
  SmartPtr<Taxameter> m_taxameter;
  SmartPtr<Chat> m_inquiryChat;
  SmartPtr<Chat> m_sessionChat;
  SmartPtr<ChatToFileService> m_chatToFile;
  SmartPtr<LogEventToChatService> m_logEventToChat;
  SmartPtr<LogEventService> m_logEventService;
  boost::shared_ptr<LogPaths> m_logPaths;
  SmartPtr<RemoteAccess> m_remoteAccess;
  SmartPtr<RecorderEntity> m_recorder;
  SmartPtr<AccessControlService> m_accessControl;
  SmartPtr<User> m_presentingUser;
  SmartPtr<RemoteAccessConfigurationValue> m_remoteAccessConfig;
  DateTime m_creationTime;
  DateTime m_firstClientTime;
  SmartPtr<Chat> m_notesChat;
  // Set when close begins: a close that comes in while it waits for the
  // recorder (the queue runs then) is refused instead of running twice.
  bool m_closing = false;
  // Set while the owner's session follows its own changes with its end
  // checks (from its set-up to its shutdown).
  bool m_followsItsEnd = false;
};

}  // namespace application::dm
