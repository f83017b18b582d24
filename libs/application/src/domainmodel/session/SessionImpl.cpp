// The support session: its stored form, set-up, queries, remote functions
// with their caller checks, the routes of its log events, and closing up
// to SESSION_STOPPING_RECORD with the wait for its end.
#include "domainmodel/session/SessionImpl.h"

#include "CooperativeSleep.h"
#include "RandomPattern.h"
#include "Reflection.h"
#include "TextConversion.h"
#include "domainmodel/DO_Binder.h"
#include "domainmodel/DO_Observer.h"
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/ClientInInquiryDescriptions.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryIdentity.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/ChatToFileService.h"
#include "domainmodel/log/LogEventService.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/log/RecorderEntity.h"
#include "domainmodel/session/AccessControlService.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/RemoteAccess.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionCommentCollector.h"
#include "domainmodel/session/SessionIdentity.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/session/TaskTypes.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "middleware/common/Addr.h"
#include "presentation/Message.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "startup/VersionInfo.h"
#include "domainmodel/user/StoredVersion.h"
#include "time/Clock.h"

namespace application::dm {

namespace {

// The endpoint part of an address text ("E2/User~3" gives "E2").
std::string endpointOf(const std::string& address) { return ::service::middleware::Addr(address).endpoint(); }

UserIdentity identityOf(const SessionImpl::DescriptionPtr& description)
{
  return description ? description->userIdentity() : UserIdentity();
}

}  // namespace

SessionImpl::SessionImpl()
    : m_comments(std::make_unique<SessionCommentCollector>(SmartPtr<Chat>(), SmartPtr<Chat>(),
                                                           [this] { notifyChange(); })),
      m_remoteAccessConfig(RemoteAccessConfigurationValue::createWithDefaults())
{
}

SessionImpl::~SessionImpl() { disconnect_all(); }

// ---- stored form ---------------------------------------------------------

void SessionImpl::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, cTypeName);
  if (m_sessionOwner)
    m_sessionOwner->serialize(message);
  else
    OwnerPtr(new OwnerOfInquiryDescription)->serialize(message);
  message.WriteString(m_taxameterIdentity);
  message.WriteString(m_sessionChatIdentity);
  message.WriteBool(bool(m_presenter));
  if (m_presenter) m_presenter->serialize(message);
  message.WriteBool(bool(m_controler));
  if (m_controler) m_controler->serialize(message);
  message.WriteBool(isOpen());
  message.WriteBool(m_isRecording);
  message.WriteBool(m_isPauseRecording);
  m_creationTime.serialize(message);
  message.WriteString(m_inquiryIdentity);
  m_guestEndSplashScreen.serialize(message);
  m_remoteAccessConfig->serialize(message);
  message.WriteString(m_sessionNameIdentity);
}

void SessionImpl::deserialize(sl::Message& message, const tirem::VersionInfo& version)
{
  // Everything is read before anything is applied: a form that breaks off
  // leaves the session as it was.
  OwnerPtr owner(new OwnerOfInquiryDescription);
  std::string taxameter, chat, inquiry, name = m_sessionNameIdentity;
  DescriptionPtr presenter, controler;
  bool open = false, recording = false, paused = false, hasPresenter = false, hasControler = false;
  DateTime created;
  SplashScreenUrlValue splash;
  const SmartPtr<RemoteAccessConfigurationValue> configuration = m_remoteAccessConfig->copy();
  {
    sl::ReadComplexTypeScope scope(message);
    owner->deserialize(message);
    message.ReadString(taxameter);
    message.ReadString(chat);
    message.ReadBool(hasPresenter);
    if (hasPresenter) {
      presenter = new LastingUserDescription;
      presenter->deserialize(message);
    }
    message.ReadBool(hasControler);
    if (hasControler) {
      controler = new LastingUserDescription;
      controler->deserialize(message);
    }
    message.ReadBool(open);
    message.ReadBool(recording);
    message.ReadBool(paused);
    created.deserialize(message);
    message.ReadString(inquiry);
    splash.deserialize(message);
    configuration->deserialize(message);
    if (StoredVersion(version).carries("1.1"))
      message.ReadString(name);
  }
  m_sessionOwner = owner;
  m_taxameterIdentity = taxameter;
  m_sessionChatIdentity = chat;
  m_presenter = presenter;
  m_controler = controler;
  m_isRecording = recording;
  m_isPauseRecording = paused;
  m_creationTime = created;
  m_inquiryIdentity = inquiry;
  m_guestEndSplashScreen = splash;
  // The session's own value takes the stored fields; holders of it keep it.
  sl::JsonMessage copy;
  configuration->serialize(copy);
  copy.reset(copy.asCompactString());
  m_remoteAccessConfig->deserialize(copy);
  m_sessionNameIdentity = name;
  state(open ? SESSION_OPEN : SESSION_CLOSED);
  notifyChange();
}

// ---- set-up --------------------------------------------------------------

void SessionImpl::set(const SmartPtr<SessionCreationHelper>& helper)
{
  if (!helper) return;
  m_sessionNameIdentity = helper->m_sessionNameIdentity;
  m_sessionNameLockCode = helper->m_lockCode;
  m_logEventToChat = helper->m_logEventToChat;
  m_guestEndSplashScreen = helper->m_guestEndSplashScreen;
  m_inquiry = helper->m_inquiry;
  m_inquiryIdentity = m_inquiry ? m_inquiry->getIdentity() : std::string();
  if (helper->m_configuration) m_remoteAccessConfig = helper->m_configuration;
  m_creationTime = helper->m_creationTime;
  m_sessionOwner = helper->m_supporter ? OwnerOfInquiryDescription::createBySupporter(helper->m_supporter) : OwnerPtr();
  m_supporter = helper->m_supporter;
  m_taxameter = helper->m_taxameter;
  taxameterIdentity(m_taxameter ? m_taxameter->getAddr() : std::string());
  m_notesChat = helper->m_notesChat;
}

void SessionImpl::set(const ChatPair& chats)
{
  m_inquiryChat = chats.first;
  m_sessionChat = chats.second;
  m_sessionChatIdentity = m_sessionChat ? m_sessionChat->identity() : std::string();
  m_comments = std::make_unique<SessionCommentCollector>(m_inquiryChat, m_sessionChat, [this] { notifyChange(); });
}

void SessionImpl::set(const SmartPtr<RemoteAccess>& remoteAccess) { m_remoteAccess = remoteAccess; }

void SessionImpl::taxameterIdentity(const std::string& identity)
{
  if (identity == m_taxameterIdentity) return;
  m_taxameterIdentity = identity;
  notifyChange();
}

void SessionImpl::state(SessionState state)
{
  if (state == m_state) return;
  m_state = state;
  notifyChange();
}

void SessionImpl::onCreationDone()
{
  Session::onCreationDone();
  registerFunction("close", &SessionImpl::close);
  registerFunction("startPresentScreen", &SessionImpl::startPresentScreen);
  registerFunction("stopPresentScreen", &SessionImpl::stopPresentScreen);
  registerFunction("startControlingPresenter", &SessionImpl::startControlingPresenter);
  registerFunction("stopControlingPresenter", &SessionImpl::stopControlingPresenter);
  registerFunction("logToSession", &SessionImpl::logToSession);
  registerFunction("grantAccess", &SessionImpl::grantAccess);
  registerFunction("revokeAccess", &SessionImpl::revokeAccess);
  registerFunction("emergencyRemoteAccessStop", &SessionImpl::emergencyRemoteAccessStop);
  service::DO_Repository* facade = repository();
  if (isForeign()) {
    if (facade) {
      facade->findInquiryByIdentity(
          InquiryIdentity(m_inquiryIdentity),
          bindExchangeAndSubscribeDO(&m_inquiry, this, &SessionImpl::onInquiryOfForeignSessionChanged),
          bindClearAndUnsubscribeDO(&m_inquiry, this, &SessionImpl::onInquiryOfForeignSessionChanged));
      m_logEventService = facade->instance<LogEventService>();
      if (m_logEventService)
        m_logEventService->mLogEvent.connect(this, &SessionImpl::onLogEvent, getThreadInfo());
    }
  } else {
    if (m_creationTime.empty() && rpcService()) m_creationTime = DateTime(rpcService()->currentServerTime());
    // The supporter's view of the presenting user: the recorder records
    // through it, and it tells whether the presenter still reaches the
    // log-in and security screens when his life sign shows them.
    if (facade && m_supporter)
      m_remoteAccess = facade->instanceOfCurrentResource(SmartPtr<Session>(this), SmartPtr<User>(m_supporter.get()));
    m_logPaths.reset(new LogPaths(m_remoteAccessConfig->sessionLogPath(), SmartPtr<Session>(this)));
    setupSessionLogging();
    setupSessionPswd();
    createAccessControlService();
    forceInitialViewPolicy();
    overtakeDefaultSessionPolicies();
    setupRecorder();
    if (m_inquiry) {
      m_inquiry->changeSignal().connect(this, &SessionImpl::onInquiryOfLocalSessionChanged, getThreadInfo());
      m_inquiry->notifyChange();
    }
  }
  state(SESSION_OPEN);
}

void SessionImpl::setupSessionLogging()
{
  configureComments();
  // The end progression follows the session's own changes.
  m_followsItsEnd = true;
  changeSignal().connect(this, &SessionImpl::onSessionChanged, getThreadInfo());
  if (m_logPaths) m_logPaths->createLogDirectory();
  if (service::DO_Repository* facade = repository())
    m_chatToFile = facade->createLocalSingleton<ChatToFileService>(m_logPaths, ChatPair(m_inquiryChat, m_sessionChat),
                                                                   SmartPtr<Session>(this), m_sessionOwner);
  logUserEvent(m_sessionOwner, LOG_SESSION_START);
  for (const auto& active : m_comments->currentActiveSessionComments()) {
    if (active.second.timing == TIMING_SESSION_START && active.second.isInvisible()) {
      m_comments->handleInvisibleCommentsByTiming(TIMING_SESSION_START);
      break;
    }
  }
}

void SessionImpl::configureComments()
{
  m_comments->configureSessionCommentsBase(m_remoteAccessConfig);
  m_comments->configureStartSessionComments();
}

void SessionImpl::setupSessionPswd()
{
  if (m_remoteAccessConfig->useSessionPassword())
    generatePassword();
  else
    sessionPassword(std::string());
}

void SessionImpl::generatePassword()
{
  // A secret: the operating system's random source, and never logged.
  sessionPassword(std::createUID("~~~~"));
}

void SessionImpl::createAccessControlService()
{
  service::DO_Repository* facade = repository();
  if (!facade) return;
  m_accessControl = facade->createLocal_w_Name<AccessControlService>(
      std::string(AccessControlService::cTypeName) + "~" + sessionNameIdentity().name(), m_supporter, m_inquiry,
      m_remoteAccessConfig);
}

void SessionImpl::forceInitialViewPolicy()
{
  if (startedAsPresentation()) setPresenter(getLastingUserDescription(m_sessionOwner));
}

void SessionImpl::overtakeDefaultSessionPolicies()
{
  setComputerIdentityToApplyComputerIoDevicePolicy(m_remoteAccessConfig->ioDevicePolicy());
  setComputerIdentityToApplySessionEndPolicy(m_remoteAccessConfig->sessionEndPolicy());
  if (!m_remoteAccessConfig->askForSupportPermissionByGuest() && m_accessControl)
    m_accessControl->grantAccessToEverybody();
}

void SessionImpl::setupRecorder()
{
  service::DO_Repository* facade = repository();
  if (!facade) return;
  const RecorderEntity::ControlPolicy policy =
      m_remoteAccessConfig->isAutomaticRecordingStart() ? RecorderEntity::AUTOMATIC : RecorderEntity::USER_WISH;
  m_recorder = facade->createLocal_w_Name<RecorderEntity>(m_sessionNameIdentity, m_remoteAccess, policy, m_logPaths);
  if (!m_recorder) return;
  m_recorder->changeSignal().connect(this, &SessionImpl::onRecorderChanged, getThreadInfo());
  m_recorder->notifyChange();
}

void SessionImpl::setComputerIdentityToApplyComputerIoDevicePolicy(std::uint32_t policy)
{
  if (m_inquiry) m_inquiry->setComputerIoDevicePolicyOfShowingUser(policy);
}

void SessionImpl::setComputerIdentityToApplySessionEndPolicy(std::uint32_t policy)
{
  if (m_inquiry) m_inquiry->setSessionEndPolicyOfShowingUser(policy);
}

// ---- queries -------------------------------------------------------------

bool SessionImpl::isWaitingForFinishingComments() const
{
  return m_state == SESSION_START_COLLECTING_COMMENTS || m_state == SESSION_COLLECTING_COMMENTS;
}

bool SessionImpl::isOpenAndInSync() const
{
  return isOpen() && inSync(SmartPtr<DistributedDO_Base>(const_cast<SessionImpl*>(this)));
}

bool SessionImpl::isRecordingHidden() const { return m_remoteAccessConfig->isRecordingHidden(); }
bool SessionImpl::hasTaxameter() const { return m_remoteAccessConfig->showTaxameter(); }
bool SessionImpl::startedAsRemoteAccess() const { return m_remoteAccessConfig->startedAs() == 0; }
bool SessionImpl::startedAsPresentation() const { return m_remoteAccessConfig->startedAs() == 1; }
bool SessionImpl::hasToMinimizeRH_Module() const { return m_remoteAccessConfig->minimizeRH_ModuleAtEnterSession(); }
bool SessionImpl::hasToMinimizeAdHocModule() const
{
  return m_remoteAccessConfig->minimizeClientModuleAtEnterSession();
}

UserIdentity SessionImpl::currentPresentingParticipantIdentity() const { return identityOf(m_presenter); }
UserIdentity SessionImpl::currentControlingParticipantIdentity() const { return identityOf(m_controler); }
UserIdentity SessionImpl::mainParticipantIdentity() const { return identityOf(mainParticipant()); }

ClientInInquiryDescriptions SessionImpl::participants() const
{
  return m_inquiry ? m_inquiry->clientsWithinInquiry() : ClientInInquiryDescriptions();
}

SessionImpl::DescriptionPtr SessionImpl::mainParticipant() const
{
  return getLastingUserDescription(participants().oldestEntry());
}

LastingUserDescriptions SessionImpl::participantsWithOwner() const
{
  LastingUserDescriptions all;
  if (!m_inquiry) return all;
  for (const auto& entry : m_inquiry->clientsWithinInquiry())
    if (const DescriptionPtr description = getLastingUserDescription(entry)) all.push_back(description);
  if (const DescriptionPtr assigned = getLastingUserDescription(m_inquiry->assignedSupporter()))
    all.push_back(assigned);
  return all;
}

LastingUserDescriptions SessionImpl::participantsEverWithOwner() const
{
  LastingUserDescriptions all;
  if (!m_inquiry) return all;
  for (const auto& entry : m_inquiry->getClients())
    if (const DescriptionPtr description = getLastingUserDescription(entry)) all.push_back(description);
  if (const DescriptionPtr assigned = getLastingUserDescription(m_inquiry->assignedSupporter()))
    all.push_back(assigned);
  return all;
}

bool SessionImpl::isSessionOwner(const SmartPtr<User>& user) const
{
  return m_sessionOwner && user && m_sessionOwner->isSameUser(user);
}

bool SessionImpl::isSessionParticipant(const SmartPtr<User>& user) const
{
  return user && participantsWithOwner().contains(user);
}

bool SessionImpl::wasSessionParticipant(const SmartPtr<User>& user) const
{
  return user && participantsEverWithOwner().contains(user);
}

bool SessionImpl::isCurrentPresentingParticipant(const SmartPtr<User>& user) const
{
  return m_presenter && user && m_presenter->isSameUser(user);
}

bool SessionImpl::isCurrentPresentingParticipant(const UserIdentity& identity) const
{
  return m_presenter && m_presenter->isSameUser(identity);
}

bool SessionImpl::isCurrentControlingParticipant(const SmartPtr<User>& user) const
{
  return m_controler && user && m_controler->isSameUser(user);
}

bool SessionImpl::isInSession(const UserIdentity& identity) const
{
  return isOpen() && participantsWithOwner().contains(identity);
}

bool SessionImpl::hasOneClient() const { return participants().size() == 1; }

std::string SessionImpl::creationTimeAsString() const { return m_creationTime.ToSimpleTimeString(true); }

std::uint32_t SessionImpl::durationSec() const
{
  if (m_taxameter && m_taxameter->elapsedSeconds() != 0)
    return static_cast<std::uint32_t>(m_taxameter->elapsedSeconds());
  const std::int64_t seconds = DateTime::Current().seconds() - m_creationTime.seconds();
  return seconds > 0 ? static_cast<std::uint32_t>(seconds) : 0;
}

std::string SessionImpl::sessionPassword() const { return m_inquiry ? m_inquiry->password() : std::string(); }

void SessionImpl::sessionPassword(const std::string& password)
{
  if (m_inquiry) m_inquiry->password(password);
}

SmartPtr<TaskList> SessionImpl::tasks() const
{
  service::DO_Repository* facade = repository();
  return facade ? facade->instance<TaskList>() : SmartPtr<TaskList>();
}

SessionComments SessionImpl::currentActiveSessionComments() const { return m_comments->currentActiveSessionComments(); }
bool SessionImpl::hasOutStandingSessionComments() const { return m_comments->hasOutStandingSessionComments(); }
bool SessionImpl::hasSessionComments() const { return m_comments->hasSessionComments(); }

std::string SessionImpl::logFilePath() const
{
  return m_logPaths ? m_logPaths->sysinfoFile().GetCanonicalPath() : std::string();
}

SessionImpl::DescriptionPtr SessionImpl::getLastingUserDescription(const SmartPtr<ClientInInquiryDescription>& entry)
{
  return entry ? entry->lastingUserDescription() : DescriptionPtr();
}

SessionImpl::DescriptionPtr SessionImpl::getLastingUserDescription(const OwnerPtr& owner)
{
  return owner ? owner->lastingUserDescription() : DescriptionPtr();
}

UserIdentity SessionImpl::getIdentity(const DescriptionPtr& description) { return identityOf(description); }

std::string SessionImpl::displayName(const DescriptionPtr& description)
{
  return description ? description->displayName() : std::string();
}

bool SessionImpl::lastGuestHasLeftSession() const { return sessionHadAtLeastOneClient() && participants().empty(); }

ClientInInquiryDescriptions SessionImpl::everAttendedClients() const { return ClientInInquiryDescriptions(); }

SessionImpl::DescriptionPtr SessionImpl::findParticipant(const UserIdentity& identity) const
{
  return participantsWithOwner().find(identity);
}

// ---- caller checks ---------------------------------------------------------

bool SessionImpl::isParticipantsProgram(const std::string& caller) const
{
  for (const DescriptionPtr& description : participantsEverWithOwner())
    if (endpointOf(description->userIdentity()) == caller) return true;
  return false;
}

bool SessionImpl::admits(const std::string& caller, Entitled who, const UserIdentity& identity,
                         const Failure& err) const
{
  // The owner's own calls name its home (empty only before the RPC service
  // came, when no remote function is registered yet); every other caller
  // has a name the server vouched for.
  bool entitled = caller == localCaller();
  if (!entitled && !caller.empty()) {
    if (who == Entitled::OwnerOrNamed)
      entitled = !std::string(identity).empty() && endpointOf(identity) == caller;
    else if (who == Entitled::OwnerOrParticipant)
      entitled = isParticipantsProgram(caller);
  }
  if (!entitled) {
    HX_LOG(hx::LogWarning) << getAddr() << ": a call from " << caller << " was refused";
    postFailure(err, hx::sl_WrongState);
  }
  return entitled;
}

// ---- log events ------------------------------------------------------------

void SessionImpl::logUserEvent(const DescriptionPtr& user, LogID id)
{
  if (!user) return;
  onLogEvent(LogEvent(id, {user->displayName(), user->isSupporter() ? "ROLE_SUPPORTER" : "ROLE_CLIENT"}));
}

void SessionImpl::logUserEvent(const OwnerPtr& owner, LogID id) { logUserEvent(getLastingUserDescription(owner), id); }

void SessionImpl::logUserEvent(const SmartPtr<ClientInInquiryDescription>& participant, LogID id)
{
  logUserEvent(getLastingUserDescription(participant), id);
}

void SessionImpl::writeToChatOrDirectToFile(const LogEvent& event)
{
  if (isRecordingHidden())
    writeDirectToFileLog(event);
  else
    onLogEvent(event);
}

void SessionImpl::writeDirectToFileLog(const LogEvent& event)
{
  for (const SmartPtr<Chat>& chat : {m_inquiryChat, m_sessionChat})
    if (chat) chat->postToLocalOnly(LogEventToChatService::cAuthor, event);
}

void SessionImpl::onLogEvent(const LogEvent& event)
{
  if (isForeign()) {
    // The event is dropped on a failure; the line says whose it was.
    const std::string address = getAddr();
    invoke("logToSession", &SessionImpl::logToSession, event, boost::function<void()>(),
           Failure([address](hx::ErrorID error) {
             HX_LOG(hx::LogWarning) << DO_Binder::formatOutput(Identity(address), "Session::logToSession")
                                    << hx::toString(error);
           }));
    return;
  }
  logToSession(localCaller(), event, Result(), Failure());
}

void SessionImpl::logToSession(const std::string& caller, const LogEvent& event, const Result& ok, const Failure& err)
{
  if (!admits(caller, Entitled::OwnerOrParticipant, UserIdentity(), err)) return;
  if (m_state == SESSION_CLOSED) return notifyFailure(err, hx::sl_WrongState);
  if (m_logEventToChat) m_logEventToChat->log(event);
  notifySuccess(ok);
}

void SessionImpl::notifySuccess(const Result& ok)
{
  if (ok) ok("[]");
}

void SessionImpl::notifyFailure(const Failure& err, hx::ErrorID error)
{
  if (err) err(error);
}

// ---- presenter, controller and access ----------------------------------------

void SessionImpl::startPresentScreen(const std::string& caller, const UserIdentity& identity, const Result& ok,
                                     const Failure& err)
{
  if (!admits(caller, Entitled::OwnerOrNamed, identity, err)) return;
  requestSetPresenter(findParticipant(identity));
  notifySuccess(ok);
}

void SessionImpl::stopPresentScreen(const std::string& caller, const UserIdentity& identity, const Result& ok,
                                    const Failure& err)
{
  if (!admits(caller, Entitled::OwnerOrNamed, identity, err)) return;
  if (isCurrentPresentingParticipant(identity)) {
    logUserEvent(m_presenter, LOG_SESSION_PRESENT_STOP);
    setPresenter(DescriptionPtr());
  }
  notifySuccess(ok);
}

void SessionImpl::startControlingPresenter(const std::string& caller, const UserIdentity& identity,
                                           const Result& ok, const Failure& err)
{
  if (!admits(caller, Entitled::Owner, identity, err)) return;
  if (isCurrentPresentingParticipant(identity)) return notifyFailure(err, hx::sl_WrongState);
  setControler(findParticipant(identity));
  notifySuccess(ok);
}

void SessionImpl::stopControlingPresenter(const std::string& caller, const UserIdentity& identity,
                                          const Result& ok, const Failure& err)
{
  if (!admits(caller, Entitled::OwnerOrNamed, identity, err)) return;
  if (m_controler && m_controler->isSameUser(identity)) {
    if (m_presenter)
      onLogEvent(LogEvent(LOG_SESSION_CONTROL_STOP_OF_OTHER, {m_controler->displayName(), m_presenter->displayName()}));
    else
      logUserEvent(m_controler, LOG_SESSION_CONTROL_STOP);
    setControler(DescriptionPtr());
  }
  notifySuccess(ok);
}

void SessionImpl::grantAccess(const std::string& caller, const UserIdentity& identity, const Result& ok,
                              const Failure& err)
{
  if (!admits(caller, Entitled::OwnerOrNamed, identity, err)) return;
  if (m_accessControl) m_accessControl->grantAccess(identity);
  notifySuccess(ok);
}

void SessionImpl::revokeAccess(const std::string& caller, const UserIdentity& identity, const Result& ok,
                               const Failure& err)
{
  if (!admits(caller, Entitled::OwnerOrNamed, identity, err)) return;
  internalRevokeAccessOfUser(identity);
  notifySuccess(ok);
}

void SessionImpl::emergencyRemoteAccessStop(const std::string& caller, const UserIdentity& identity,
                                            const Result& ok, const Failure& err)
{
  if (!admits(caller, Entitled::OwnerOrNamed, identity, err)) return;
  internalRevokeAccessOfUser(identity);
  if (!isCurrentPresentingParticipant(identity)) return notifyFailure(err, hx::sl_WrongState);
  if (const SmartPtr<TaskList> list = tasks()) {
    list->abortAllFileTransfersOfTarget(SessionIdentity(getAddr()), identity, TaskList::Failure());
    list->abortAllSysInfoGathererOfTarget(SessionIdentity(getAddr()), identity, TaskList::Failure());
  }
  const DescriptionPtr participant = findParticipant(identity);
  setPresenter(DescriptionPtr());
  logUserEvent(participant, LOG_SESSION_CONTROL_EMERGENCY_STOP);
  notifySuccess(ok);
}

void SessionImpl::internalRevokeAccessOfUser(const UserIdentity& identity)
{
  if (m_accessControl) m_accessControl->revokeAccessOf(identity);
}

void SessionImpl::setPresenter(const DescriptionPtr& presenter)
{
  if (LastingUserDescription::haveEqualUserIdentities(presenter, m_presenter)) return;
  m_presenter = presenter;
  notifyChange();
  if (presenter) logUserEvent(presenter, LOG_SESSION_PRESENT_START);
  service::DO_Repository* facade = repository();
  if (!facade) return;
  facade->findUser(identityOf(presenter),
                   bindExchangeAndSubscribeDO(&m_presentingUser, this, &SessionImpl::onCurrentPresentingUserChanged),
                   bindClearAndUnsubscribeDO(&m_presentingUser, this, &SessionImpl::onCurrentPresentingUserChanged));
}

void SessionImpl::setControler(const DescriptionPtr& controler)
{
  if (LastingUserDescription::haveEqualUserIdentities(controler, m_controler)) return;
  m_controler = controler;
  notifyChange();
  if (controler)
    onLogEvent(LogEvent(LOG_SESSION_CONTROL_START,
                        {controler->displayName(), m_presenter ? m_presenter->displayName() : std::string()}));
}

void SessionImpl::requestSetPresenter(const DescriptionPtr& participant)
{
  if (!m_accessControl) return;
  const SmartPtr<SessionImpl> self(this);
  m_accessControl->requestAccessGranting(
      participant,
      [self, participant](bool asked) {
        self->userAcceptsAccessRequest(
            asked, [self](const DescriptionPtr& p) { self->setPresenter(p); }, participant);
      },
      [self, participant](hx::ErrorID error) { self->userDeniedAccessRequest(error, participant); });
}

void SessionImpl::userAcceptsAccessRequest(bool asked, const Continuation& continuation,
                                           const DescriptionPtr& participant)
{
  if (asked) logUserEvent(participant, LOG_SESSION_PRESENT_ACCEPTED);
  if (continuation) continuation(participant);
}

void SessionImpl::userDeniedAccessRequest(hx::ErrorID error, const DescriptionPtr& participant)
{
  if (error == hx::sl_TimeOut)
    logUserEvent(participant, LOG_SESSION_PRESENT_TIMEOUT);
  else if (error == hx::hx_UserCanceldAction)
    logUserEvent(participant, LOG_SESSION_PRESENT_DENIED);
}

void SessionImpl::setPresenterAndControlerWhenFirstJoiner()
{
  if (sessionHadAtLeastOneClient() || m_presenter || !m_accessControl) return;
  const DescriptionPtr main = mainParticipant();
  if (!main) return;
  const SmartPtr<SessionImpl> self(this);
  m_accessControl->requestAccessGranting(
      main,
      [self, main](bool asked) {
        self->userAcceptsAccessRequest(
            asked, [self](const DescriptionPtr& p) { self->setSessionOwnerToControllerAfterSetPresenter(p); }, main);
      },
      [self, main](hx::ErrorID error) { self->userDeniedAccessRequest(error, main); });
}

void SessionImpl::setSessionOwnerToControllerAfterSetPresenter(const DescriptionPtr& participant)
{
  setPresenter(participant);
  setControler(getLastingUserDescription(m_sessionOwner));
  tryEnableZUD(participant);
}

void SessionImpl::tryEnableZUD(const DescriptionPtr& participant)
{
  if (!m_remoteAccessConfig->automaticActivateZUD() || !participant) return;
  const SmartPtr<TaskList> list = tasks();
  if (!list) return;
  const SessionIdentity session(getAddr());
  if (list->hasTasksOf(task_types::cZUD_ActivationTask, session, participant->userIdentity())) return;
  list->createAndStartZUD_Activation(participant->userIdentity(), session);
}

// ---- the inquiry -------------------------------------------------------------

void SessionImpl::onInquiryOfLocalSessionChanged()
{
  updatePresentingParticipant();
  updateControlingParticipant();
  updateFileTransfers();
  updateSysInfoGatherer();
  tryStartTaxameter();
  pauseTaxameterIfNoMoreGuest();
  checkIfFirstGuestTriggersComments();
  setPresenterAndControlerWhenFirstJoiner();
  if (mainParticipant() && !sessionHadAtLeastOneClient()) m_firstClientTime = DateTime::Current();
  if (sessionHadAtLeastOneClient() && participants().empty() &&
      m_remoteAccessConfig->closeSessionIfLastClientHasLeft() && m_inquiry)
    m_inquiry->finishSession(Inquiry::Done(), Inquiry::Failure());
  notifyChange();
}

void SessionImpl::onInquiryOfForeignSessionChanged() { notifyChange(); }

void SessionImpl::updatePresentingParticipant()
{
  if (m_presenter) setPresenter(participantsWithOwner().findSimilar(m_presenter));
}

void SessionImpl::updateControlingParticipant()
{
  if (m_controler) setControler(participantsWithOwner().findSimilar(m_controler));
}

void SessionImpl::updateFileTransfers()
{
  if (const SmartPtr<TaskList> list = tasks())
    list->abortAllFileTransfersNotOfTarget(SessionIdentity(getAddr()), participantsWithOwner(), TaskList::Failure());
}

void SessionImpl::updateSysInfoGatherer()
{
  if (const SmartPtr<TaskList> list = tasks())
    list->abortAllSysInfoGathererNotOfTarget(SessionIdentity(getAddr()), participantsWithOwner(),
                                             TaskList::Failure());
}

void SessionImpl::pauseTaxameterIfNoMoreGuest()
{
  if (sessionHadAtLeastOneClient() && participants().empty()) stopTaxameter();
}

// ---- closing -------------------------------------------------------------------

void SessionImpl::close(const std::string& caller, const Result& ok, const Failure& err)
{
  if (!admits(caller, Entitled::OwnerOrParticipant, UserIdentity(), err)) return;
  if (!isOpen() || m_closing) {
    postFailure(err, hx::sl_WrongState);
    notifyChange();
    return;
  }
  m_closing = true;
  logUserEvent(m_sessionOwner, LOG_SESSION_CLOSE);
  removeAllUserAtSessionClose();
  stopTaxameter();
  stopRecording();
  state(SESSION_STOPPING_RECORD);
  // The answer waits for SESSION_CLOSED: awaitAndSignalizeClosedSession
  // gives it once the session has left its inquiry. The observer ends
  // before the session does, so it holds the session by its address only.
  DO_Observer::create(this, [this, ok, err](bool* done) { awaitAndSignalizeClosedSession(done, ok, err); });
}

void SessionImpl::awaitAndSignalizeClosedSession(bool* done, const Result& ok, const Failure& err)
{
  if (m_state != SESSION_CLOSED) {
    *done = false;
    return;
  }
  *done = true;
  if (!m_inquiry) return notifyFailure(err, hx::sl_ObjectWasRemoved);
  m_inquiry->eraseSession(hx::NoError, SessionIdentity(getAddr()), [ok] { notifySuccess(ok); }, err);
}

void SessionImpl::removeAllUserAtSessionClose()
{
  if (!m_inquiry) return;
  // Kicking changes the inquiry, and its notification may come back here
  // while the loop runs: the loop walks its own copy.
  const ClientInInquiryDescriptions within = participants();
  for (const auto& entry : within)
    if (entry && m_creationTime <= entry->initialJoinDateTime())
      m_inquiry->kickedBySupporter(entry, Inquiry::Done(), Inquiry::Failure());
}

void SessionImpl::stopTaxameter()
{
  if (m_taxameter) m_taxameter->stop();
}

void SessionImpl::stopRecording() { waitForRecorderStop(); }

void SessionImpl::hibernateSession() { waitForRecorderStop(); }

void SessionImpl::waitForRecorderStop()
{
  const SmartPtr<RecorderEntity> recorder = m_recorder;
  if (!recorder) return;
  recorder->finallyStop();
  const std::uint64_t started = hx::time::time_ms();
  while (!recorder->isStopped() && hx::time::time_ms() - started < cRecorderStopWaitMs) performSleepEx(1);
}

hx::ErrorID SessionImpl::startRecording()
{
  if (!m_recorder) return hx::sl_WrongState;
  m_recorder->userWishStart();
  return m_recorder->isRecordingPossible() ? hx::NoError : hx::tirem_NotImplemented;
}

void SessionImpl::pauseRecording()
{
  if (m_recorder) m_recorder->userWishPause();
}

void SessionImpl::resumeRecording()
{
  if (m_recorder) m_recorder->userWishResume();
}

void SessionImpl::onShutdownBegin()
{
  m_followsItsEnd = false;
  disconnect_all();
  if (isOpen() && m_recorder) waitForRecorderStop();
  m_chatToFile.reset();
  m_logEventToChat.reset();
  m_accessControl.reset();
  m_recorder.reset();
  m_remoteAccess.reset();
  if (service::DO_Repository* facade = repository()) facade->cleanUpCaches();
  Session::onShutdownBegin();
  disconnect_all();
}

// ---- meter and comments ----------------------------------------------------------

void SessionImpl::tryStartTaxameter()
{
  // Closing kicks participants out, and the inquiry changes that follow
  // must not start the support time again.
  if (!isOpen() || m_closing) return;
  if (participants().size() == 1 && taxameterCanBeUsed()) m_taxameter->start();
}

bool SessionImpl::taxameterCanBeUsed() const { return m_taxameter && hasTaxameter(); }

void SessionImpl::ignoreRemainingComments() { m_comments->ignoreRemainingComments(); }

void SessionImpl::addSessionCommentValue(std::int32_t id, const std::string& value)
{
  m_comments->addSessionCommentValue(id, value);
}

void SessionImpl::postComment(const std::string& sender, const Comment& comment) const
{
  m_comments->postComment(sender, comment);
}

void SessionImpl::checkIfFirstGuestTriggersComments()
{
  if (participants().size() != 1) return;
  if (m_comments->waitingSessionComments().getCommentsByTiming(TIMING_FIRST_GUEST).empty()) return;
  m_comments->moveToActive(TIMING_FIRST_GUEST);
  for (const auto& active : m_comments->currentActiveSessionComments()) {
    if (active.second.timing == TIMING_FIRST_GUEST && active.second.isInvisible()) {
      handleInvisibleFirstGuestComments();
      return;
    }
  }
  notifyChange();
}

void SessionImpl::handleInvisibleFirstGuestComments()
{
  m_comments->handleInvisibleCommentsByTiming(TIMING_FIRST_GUEST);
}

}  // namespace application::dm
