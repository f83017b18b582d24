#include "domainmodel/user/UserImpl.h"

#include "StringUtils.h"
#include "delegate/ReceiverWatch.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/computer/LocalWindowsSessionResource.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/log/LogEventService.h"
#include "domainmodel/user/FileExistence.h"
#include "domainmodel/user/OnOwnThread.h"
#include "domainmodel/user/ToolInstallTarget.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "os_abstraction/SystemAccount.h"
#include "presentation/ArgCoder.h"
#include "presentation/JsonMessage.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"
#include "presentation/PlainJsonCursor.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "startup/VersionInfo.h"
#include "time/Clock.h"
#include "time/PeriodicTimer.h"
#include "threading/Post.h"
#include "transport/Url.h"
#include "update/ExternalToolDeploy.h"

#include <QFileInfo>
#include <QString>

#include <exception>
#include <vector>

namespace application::dm {

namespace {

const char cEmptyAnswer[] = "[]";
// Appended to the setup's own start parameters: a silent installation. The
// blank keeps it a word of its own after non-empty start parameters.
const char cSilentInstall[] = " /S";

std::string osName(tirem::_OS os)
{
  const auto found = tirem::OS2String.find(static_cast<int>(os));
  return found == tirem::OS2String.end() ? std::string("osUnknown") : found->second;
}

tirem::_OS osOfName(const std::string& name)
{
  for (const auto& [value, text] : tirem::OS2String)
    if (text == name) return static_cast<tirem::_OS>(value);
  return tirem::osUnknown;
}

// The versions that added the host name and the local computer inquiry
// state to the record.
const tirem::VersionInfo cHostNameSince("1.2");
const tirem::VersionInfo cInquiryStateSince("1.5");

// The version reaches the field's version, or is the wildcard.
bool reads(const tirem::VersionInfo& version, const tirem::VersionInfo& since)
{
  return version.isAny() || !version.less(since);
}

// A name taken from a peer's path that would leave the folder, or name the
// folder itself.
bool staysOutside(const std::string& name)
{
  const std::string bare = std::str_trim(name, std::string("/"));
  return bare.empty() || bare == "." || bare == "..";
}

// The folder text and the name with exactly the separator between them
// that the folder text may lack.
std::string joined(const std::string& folder, const std::string& name)
{
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

void UserImpl::renewalPoll(UserImpl* user, std::shared_ptr<hx::delegate::comfort::ReceiverWatch> watch)
{
  if (watch && watch->isLive()) user->onRenewalPoll();
}

UserImpl::UserImpl() : mOS(tirem::currentOS()) {}

UserImpl::~UserImpl()
{
  // Queued polls find the watch dead before the timer waits for them.
  disconnect_all();
  if (mRenewalTimer) mRenewalTimer->stopTimer();
}

void UserImpl::onCreationDone()
{
  User::onCreationDone();
  if (isForeign()) return;
  evaluateLevelableState();
  updateWindowsSessionProperties();
  mOS = tirem::currentOS();
  if (const SmartPtr<::service::OS_AbstractionService> os = osApi()) mHostName = os->hostName();
  startRenewal();
  mConfiguration = configuration();
  if (mConfiguration) mConfiguration->onChangesNotify(this, &UserImpl::onConfigurationChanged);
}

void UserImpl::onShutdownBegin()
{
  disconnect_all();
  if (mRenewalTimer) mRenewalTimer->stopTimer();
  mConfiguration.reset();
  User::onShutdownBegin();
}

void UserImpl::startRenewal()
{
  mNextRenewalMs = hx::time::time_ms();
  mRenewalTimer = std::make_unique<hx::time::PeriodicTimer>();
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  UserImpl* self = this;
  mRenewalTimer->start(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
                           hx::delegate::bind_w_args(&renewalPoll, self, watch, getThreadInfo(), nullptr)),
                       cRenewalPollMs, "virtual void application::dm::UserImpl::onCreationDone()",
                       hx::time::LayerTimer::QUEUE_NORMAL);
}

void UserImpl::onRenewalPoll()
{
  if (!isLive()) return;
  const std::uint64_t now = hx::time::time_ms();
  if (now < mNextRenewalMs) return;
  onTimer();
  mNextRenewalMs += cRenewalPeriodMs;
  // After a long stall the next renewal is a period away, not a burst.
  if (mNextRenewalMs <= now) mNextRenewalMs = now + cRenewalPeriodMs;
}

void UserImpl::onTimer()
{
  updateUserLifeSign();
  updateWindowsSessionProperties();
}

void UserImpl::updateUserLifeSign()
{
  const SmartPtr<::service::OS_AbstractionService> os = osApi();
  if (!os) return;
  std::uint32_t mainSign = LoginScreen;
  if (hasActiveDesktop())
    mainSign = (os->inputDesktopOfCurrentSession() & 2u) != 0 ? ActiveDesktop : SecurityScreen;
  setMainLifeSign(mainSign);
}

bool UserImpl::hasActiveDesktop() const
{
  const SmartPtr<::service::OS_AbstractionService> os = osApi();
  if (!os) return false;
  const hx::threading::LOGON_SESSION_ID session = os->currentProcessWindowsSessionId();
  if ((os->activeDesktopsOf(session) & 2u) != 0) return true;
  return (os->activeDesktopsOf(session) & 1u) != 0;
}

bool UserImpl::withinInteractiveDesktop() const
{
  const SmartPtr<::service::OS_AbstractionService> os = osApi();
  return os && (os->inputDesktopOfCurrentSession() & 2u) != 0;
}

void UserImpl::updateWindowsSessionProperties()
{
  const SmartPtr<::service::OS_AbstractionService> os = osApi();
  if (!os) return;
  const auto session = static_cast<std::int32_t>(os->currentProcessWindowsSessionId());
  const bool console = static_cast<std::int32_t>(os->currentConsoleWindowsSessionId()) == session;
  hx::delegate::Observable::Notify notify(this);
  notify.copy(mWindowsSessionId, session);
  notify.copy(mInConsoleSession, console);
}

void UserImpl::evaluateLevelableState()
{
  const SmartPtr<::service::OS_AbstractionService> os = osApi();
  if (!os) return;
  UAC_Level_State state = Missing_Privileges;
  if (os->systemRightsAreActive())
    state = SystemRights_Active;
  else if (os->adminRightsAreActive())
    state = AdminRights_Active;
  else if (os->isAdminGroupMember())
    state = Levelable_by_Myself;
  hx::delegate::Observable::Notify notify(this);
  notify.copy(mLevelableState, state);
}

void UserImpl::onConfigurationChanged()
{
  if (!mConfiguration || !isLive()) return;
  computerUUID(UUID(mConfiguration->getComputerIdentity().name()));
}

// ---- record ----------------------------------------------------------------

void UserImpl::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, "User");
  message.WriteString(mLogonName);
  message.WriteString(mAlias);
  message.WriteString(mComputerIdentity);
  message.WriteString(resourceIdentity());
  message.WriteSignedInt(static_cast<int>(mLevelableState));
  message.WriteString(mInquiryIdentity);
  message.WriteSignedInt(mWindowsSessionId);
  message.WriteSignedInt(static_cast<int>(mLifeSign));
  message.WriteString(mComputerUUID);
  message.WriteString(mIntranetUUID);
  message.WriteBool(mInConsoleSession);
  message.WriteString(osName(mOS));
  message.WriteString(mHostName);
  message.WriteSignedInt(mLocalInquiryState);
}

void UserImpl::deserialize(sl::Message& message, const tirem::VersionInfo& version)
{
  Record read = unreadRecord();
  // The record comes from a peer: one that breaks off or holds a value of
  // the wrong kind changes nothing.
  try {
    sl::ReadComplexTypeScope scope(message);
    message.ReadString(read.logonName);
    message.ReadString(read.alias);
    message.ReadString(read.computer);
    message.ReadString(read.resource);
    message.ReadSignedInt(read.levelable);
    message.ReadString(read.inquiry);
    message.ReadSignedInt(read.session);
    message.ReadSignedInt(read.lifeSign);
    message.ReadString(read.computerUUID);
    message.ReadString(read.intranetUUID);
    message.ReadBool(read.console);
    message.ReadString(read.os);
    if (reads(version, cHostNameSince)) message.ReadString(read.host);
    if (reads(version, cInquiryStateSince)) message.ReadSignedInt(read.inquiryState);
  } catch (const std::exception& error) {
    HX_LOG(hx::LogWarning) << "user record not read: " << error.what();
    return;
  } catch (...) {
    HX_LOG(hx::LogWarning) << "user record not read";
    return;
  }
  takeRecord(read);
}

bool UserImpl::readWrittenForm(std::string_view json, const tirem::VersionInfo& version)
{
  sl::PlainJsonCursor cursor(json);
  Record read = unreadRecord();
  if (!cursor.openArray() || !readWrittenRecord(cursor, version, read) || !cursor.closeArray()) return false;
  takeRecord(read);
  return true;
}

int UserImpl::low32(std::int64_t number) { return static_cast<int>(static_cast<std::uint32_t>(number)); }

UserImpl::Record UserImpl::unreadRecord() const
{
  Record read;
  read.host = mHostName;
  read.inquiryState = mLocalInquiryState;
  return read;
}

bool UserImpl::readWrittenRecord(sl::PlainJsonCursor& cursor, const tirem::VersionInfo& version, Record& read)
{
  std::int64_t levelable = 0;
  std::int64_t session = 0;
  std::int64_t lifeSign = 0;
  std::int64_t inquiryState = 0;
  if (!cursor.openArray() || !cursor.readString(read.logonName) || !cursor.readString(read.alias) ||
      !cursor.readString(read.computer) || !cursor.readString(read.resource) || !cursor.readInteger(levelable) ||
      !cursor.readString(read.inquiry) || !cursor.readInteger(session) || !cursor.readInteger(lifeSign) ||
      !cursor.readString(read.computerUUID) || !cursor.readString(read.intranetUUID) ||
      !cursor.readBool(read.console) || !cursor.readString(read.os))
    return false;
  if (reads(version, cHostNameSince) && !cursor.readString(read.host)) return false;
  const bool withInquiryState = reads(version, cInquiryStateSince);
  if (withInquiryState && !cursor.readInteger(inquiryState)) return false;
  // The message reads no more than the version's fields and ignores what
  // follows them; this form has nothing after them.
  if (!cursor.closeArray()) return false;
  read.levelable = low32(levelable);
  read.session = low32(session);
  read.lifeSign = low32(lifeSign);
  if (withInquiryState) read.inquiryState = low32(inquiryState);
  return true;
}

void UserImpl::takeRecord(const Record& read)
{
  hx::delegate::Observable::Notify notify(this);
  notify.copy(mLogonName, read.logonName);
  notify.copy(mAlias, read.alias);
  ComputerIdentity computer;
  computer.assign(read.computer);
  notify.copy(mComputerIdentity, computer);
  notify.copy(mResourceIdentity, WindowsSessionResourceIdentity(read.resource));
  notify.copy(mLevelableState, static_cast<UAC_Level_State>(read.levelable));
  InquiryIdentity inquiry;
  inquiry.assign(read.inquiry);
  notify.copy(mInquiryIdentity, inquiry);
  notify.copy(mWindowsSessionId, static_cast<std::int32_t>(read.session));
  notify.copy(mLifeSign, static_cast<LifeSignOfUser>(read.lifeSign));
  notify.copy(mComputerUUID, UUID(read.computerUUID));
  notify.copy(mIntranetUUID, UUID(read.intranetUUID));
  notify.copy(mInConsoleSession, read.console);
  notify.copy(mOS, osOfName(read.os));
  notify.copy(mHostName, read.host);
  notify.copy(mLocalInquiryState, read.inquiryState);
}

// ---- identity and names ----------------------------------------------------

UserIdentity UserImpl::userIdentity() const { return UserIdentity(getAddr()); }

std::string UserImpl::displayName() const
{
  if (!mAlias.empty()) return mAlias;
  return logonName() + " (" + mHostName + ")";
}

std::string UserImpl::logonPath() const { return mComputerIdentity.name() + "/" + logonName(); }

WindowsSessionResourceIdentity UserImpl::resourceIdentity() const
{
  if (!isForeign() && repository()) {
    // The users are the ones who ask for it: the first request makes it.
    const SmartPtr<LocalWindowsSessionResource> local = repository()->instance<LocalWindowsSessionResource>();
    if (local && local->mResource) return WindowsSessionResourceIdentity(local->mResource->getAddr());
  }
  return mResourceIdentity;
}

bool UserImpl::hasEnoughRightsToInstallRemoteHost() const
{
  return mOS != tirem::osWin32 || mLevelableState == AdminRights_Active;
}

bool UserImpl::isSameUser(const SmartPtr<User>& other) const
{
  if (!other) return false;
  if (other->computerIdentity() != computerIdentity()) return false;
  if (other->isSupporter() != isSupporter()) return false;
  const bool samePath = other->logonPath() == logonPath();
  const bool sameSession = other->windowsSessionId() == windowsSessionId();
  if (isSupporter()) return samePath && sameSession;
  return samePath || sameSession;
}

// ---- setters ---------------------------------------------------------------

void UserImpl::logonName(const std::string& name)
{
  hx::delegate::Observable::Notify notify(this);
  notify.copy(mLogonName, name);
}

void UserImpl::alias(const std::string& alias)
{
  hx::delegate::Observable::Notify notify(this);
  notify.copy(mAlias, alias);
}

void UserImpl::computerUUID(const UUID& uuid)
{
  hx::delegate::Observable::Notify notify(this);
  notify.copy(mComputerUUID, uuid);
}

void UserImpl::intranetUUID(const UUID& uuid)
{
  hx::delegate::Observable::Notify notify(this);
  notify.copy(mIntranetUUID, uuid);
}

void UserImpl::inquiryIdentity(const InquiryIdentity& inquiry)
{
  hx::delegate::Observable::Notify notify(this);
  notify.copy(mInquiryIdentity, inquiry);
}

void UserImpl::currentLocalComputerInquiryState(LocalComputerInquiryState state)
{
  hx::delegate::Observable::Notify notify(this);
  notify.copy(mLocalInquiryState, state);
}

void UserImpl::computer(const Identity& computer)
{
  ComputerIdentity identity;
  identity.assign(computer);
  hx::delegate::Observable::Notify notify(this);
  notify.copy(mComputerIdentity, identity);
}

void UserImpl::windowsSessionResource(const Identity& resource)
{
  hx::delegate::Observable::Notify notify(this);
  notify.copy(mResourceIdentity, WindowsSessionResourceIdentity(resource));
}

// ---- life sign -------------------------------------------------------------

LifeSignOfUser UserImpl::lifeSign() const
{
  if (!isForeign()) return mLifeSign;
  const std::uint32_t state = syncState();
  LifeSignOfUser view = mLifeSign;
  if ((state & UP_TO_DATE) == 0) setMainLifeSign(view, NotSubscribed);
  if ((state & HOME_ALIVE) == 0) {
    setMainLifeSign(view, Disconnected);
    view |= HomeOffline;
  }
  if ((state & ENTRY_ALIVE) != 0) return view;
  setMainLifeSign(view, Disconnected);
  return view | ValueMissing;
}

bool UserImpl::isAlive() const
{
  const std::uint32_t main = mLifeSign & 0xFFFu;
  return main == ActiveDesktop || main == SecurityScreen;
}

bool UserImpl::canShowDialogs() const { return (mLifeSign & 0xFFFu) == ActiveDesktop; }

bool UserImpl::mainLifeSignEquals(std::uint32_t mainSign) const { return (mLifeSign & 0xFFFu) == mainSign; }

void UserImpl::setMainLifeSign(LifeSignOfUser& lifeSign, std::uint32_t mainSign)
{
  lifeSign = withMainLifeSign(lifeSign, mainSign);
}

void UserImpl::setMainLifeSign(std::uint32_t mainSign)
{
  hx::delegate::Observable::Notify notify(this);
  notify.copy(mLifeSign, withMainLifeSign(mLifeSign, mainSign));
}

void UserImpl::setSubLifeSign(std::uint32_t subSign)
{
  hx::delegate::Observable::Notify notify(this);
  notify.copy(mLifeSign, mLifeSign | subSign);
}

// ---- answers and events ----------------------------------------------------

void UserImpl::forewardUserAnswer(UserAnswer answer, const Result& onResult, const Failure& onError)
{
  switch (answer) {
    case AnswerAgreed:
      onResult(cEmptyAnswer);
      break;
    case AnswerNotInTime:
      onError(hx::sl_TimeOut);
      break;
    case AnswerRefusedWrongState:
      onError(hx::sl_WrongState);
      break;
    default:
      onError(hx::hx_UserCanceldAction);
      break;
  }
  onError(hx::hx_CanceldSubscription);
}

void UserImpl::notifySuccess(const Result& onResult)
{
  if (onResult) onResult(cEmptyAnswer);
}

void UserImpl::logEvent(LogID id) const
{
  if (!repository()) return;
  const SmartPtr<LogEventService> service = repository()->instance<LogEventService>();
  if (!service) return;
  LogEvent event;
  event.id = id;
  event.params.push_back(displayName());
  service->mLogEvent(event);
}

// ---- the local computer's inquiry ------------------------------------------

SmartPtr<LocalComputerInquiry> UserImpl::localComputerInquiry() const
{
  if (!repository()) return SmartPtr<LocalComputerInquiry>();
  const SmartPtr<LocalComputer> computer = repository()->instance<LocalComputer>();
  return computer ? computer->localComputerInquiry() : SmartPtr<LocalComputerInquiry>();
}

SmartPtr<InquiryRdModelProjection> UserImpl::currentLocalInquiryRdModel() const
{
  const SmartPtr<LocalComputerInquiry> membership = localComputerInquiry();
  return membership ? membership->currentInquiry() : SmartPtr<InquiryRdModelProjection>();
}

SmartPtr<Inquiry> UserImpl::currentLocalInquiry() const
{
  const SmartPtr<InquiryRdModelProjection> model = currentLocalInquiryRdModel();
  return model ? model->inquiry() : SmartPtr<Inquiry>();
}

bool UserImpl::checkComputerActionAllowed(const Failure& onError) const
{
  const SmartPtr<InquiryRdModelProjection> model = currentLocalInquiryRdModel();
  if (model && model->isAssigned() && !model->isFinished() && !model->isErased()) return true;
  postFailure(onError, hx::sl_WrongState);
  return false;
}

SmartPtr<::service::OS_AbstractionService> UserImpl::osApi() const
{
  ::service::ServiceRepository* services = serviceRepository();
  return services ? services->instance<::service::OS_AbstractionService>()
                  : SmartPtr<::service::OS_AbstractionService>();
}

SmartPtr<Configuration> UserImpl::configuration() const
{
  return repository() ? repository()->instance<Configuration>() : SmartPtr<Configuration>();
}

// ---- joining and leaving ---------------------------------------------------

void UserImpl::joinInquiry(const std::string&, const InquiryIdentity& inquiry, const Result& onResult,
                           const Failure& onError)
{
  joinInquiryWithTerms(inquiry, false, onResult, onError);
}

void UserImpl::joinInquiry_w_AgbsAccepted(const InquiryIdentity& inquiry, const Result& onResult,
                                          const Failure& onError)
{
  joinInquiryWithTerms(inquiry, true, onResult, onError);
}

void UserImpl::joinInquiryWithTerms(const InquiryIdentity& inquiry, bool termsAccepted, const Result& onResult,
                                    const Failure& onError)
{
  if (!repository()) return postFailure(onError, hx::sl_ObjectIsFinishing);
  const SmartPtr<UserImpl> self(this);
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  repository()->createInquiryRdModelProjection(
      inquiry,
      [self, watch, termsAccepted, onResult, onError](const SmartPtr<InquiryRdModelProjection>& model) {
        if (watch->isLive()) self->joinWithRdModel(model, termsAccepted, onResult, onError);
      },
      onError);
}

void UserImpl::joinWithRdModel(const SmartPtr<InquiryRdModelProjection>& model, bool termsAccepted,
                               const Result& onResult, const Failure& onError)
{
  if (!model) return postFailure(onError, hx::hx_DoesNotExists);
  const SmartPtr<LocalComputerInquiry> membership = localComputerInquiry();
  const SmartPtr<InquiryRdModelProjection> current =
      membership && membership->hasCurrentInquiry() ? membership->currentInquiry() : SmartPtr<InquiryRdModelProjection>();
  if (current && current->identity() == model->identity()) return notifySuccess(onResult);
  // The join goes on without waiting; the old inquiry's leave reports
  // nowhere.
  if (current) leaveWithRdModel(current, Result(), Failure());
  logEvent(LOG_SESSION_PARTICIPANT_ADDED);
  if (termsAccepted) logEvent(LOG_SESSION_PARTICIPANT_ACCEPTED_AGB);
  const SmartPtr<Inquiry> live = model->inquiry();
  if (!live) return postFailure(onError, hx::hx_DoesNotExists);
  live->attendVeryFirstTime(SmartPtr<User>(this), [onResult] { notifySuccess(onResult); }, onError);
}

void UserImpl::leaveInquiry(const InquiryIdentity& inquiry, const Result& onResult, const Failure& onError)
{
  if (!repository()) return postFailure(onError, hx::sl_ObjectIsFinishing);
  const SmartPtr<UserImpl> self(this);
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  repository()->createInquiryRdModelProjection(
      inquiry,
      [self, watch, onResult, onError](const SmartPtr<InquiryRdModelProjection>& model) {
        if (watch->isLive()) self->leaveWithRdModel(model, onResult, onError);
      },
      onError);
}

void UserImpl::leaveWithRdModel(const SmartPtr<InquiryRdModelProjection>& model, const Result& onResult,
                                const Failure& onError)
{
  if (!model) return postFailure(onError, hx::hx_DoesNotExists);
  logEvent(model->isNew() ? LOG_SESSION_PARTICIPANT_LEFT_NEW_CASE : LOG_SESSION_PARTICIPANT_LEFT);
  const SmartPtr<Inquiry> live = model->inquiry();
  if (!live) return postFailure(onError, hx::hx_DoesNotExists);
  live->leaveByClientItself(SmartPtr<User>(this), [onResult] { notifySuccess(onResult); }, onError);
}

// ---- file checks and transfers ---------------------------------------------

void UserImpl::checkForExistingFiles(const std::string&, const Paths& paths, const Result& onResult, const Failure&)
{
  const SmartPtr<Configuration> config = configuration();
  answerFileChecks(config ? config->getLocalFileTransferTarget() : std::string(), paths, false, onResult);
}

void UserImpl::checkForExistingFilesInTargetPath(const std::string&, const Paths& paths,
                                                 const std::string& targetDirectory, const Result& onResult,
                                                 const Failure& onError)
{
  // It looks at any folder a peer names: a supporter's own program may,
  // the users of this computer only while a supporter was given the case.
  if (!isSupporter() && !checkComputerActionAllowed(onError)) return;
  std::string folder = targetDirectory;
  if (folder.empty()) {
    const SmartPtr<Configuration> config = configuration();
    if (config) folder = config->getLocalFileTransferTarget();
  }
  answerFileChecks(folder, paths, true, onResult);
}

void UserImpl::answerFileChecks(const std::string& folder, const Paths& paths, bool byFileName,
                                const Result& onResult) const
{
  std::vector<SmartPtr<FileExistence>> results;
  results.reserve(paths.size());
  for (const std::string& listed : paths) {
    std::string copy = listed;
    hx::io::Path::removeAsterixWildcardFromPathEnd(copy);
    std::string name;
    if (byFileName) {
      name = QFileInfo(QString::fromUtf8(copy.data(), static_cast<qsizetype>(copy.size()))).fileName().toStdString();
      if (name.empty()) name = hx::io::Path(copy, false).back();
    } else {
      name = std::str_trim(hx::io::Path(copy, false).back(), std::string("\\/"));
    }
    const std::string target = joined(folder, name);
    const SmartPtr<FileExistence> result = FileExistence::create(listed, target);
    if (staysOutside(name)) {
      // Such a name would look at the folder itself or above it.
      result->mExists = false;
      result->mIsFile = true;
    } else {
      result->mExists = FileExistence::exisits(target);
      result->mIsFile = FileExistence::isFile(target);
    }
    results.push_back(result);
  }
  if (onResult) onResult(sl::Args(results));
}

void UserImpl::downloadFrom(const std::string&, const UserIdentity&, const SessionIdentity&, const Paths&,
                            const Result&, const Failure& onError)
{
  if (onError) onError(hx::tirem_NotImplemented);
}

void UserImpl::downloadToDirectory(const std::string&, const UserIdentity&, const SessionIdentity&, const Paths&,
                                   const std::string&, const bool&, const Result&, const Failure& onError)
{
  if (onError) onError(hx::tirem_NotImplemented);
}

void UserImpl::uploadTo(const std::string&, const UserIdentity&, const SessionIdentity&, const Paths&, const Result&,
                        const Failure& onError)
{
  if (onError) onError(hx::tirem_NotImplemented);
}

void UserImpl::uploadToDirectory(const std::string&, const UserIdentity&, const SessionIdentity&, const Paths&,
                                 const std::string&, const bool&, const Result&, const Failure& onError)
{
  if (onError) onError(hx::tirem_NotImplemented);
}

void UserImpl::doYouKnowThisUserWithRootRights(const std::string&, const SystemAccount& account,
                                               const Result& onResult, const Failure& onError)
{
  const SmartPtr<::service::OS_AbstractionService> os = osApi();
  if (!os) return postFailure(onError, hx::sl_WrongState);
  // On this platform the service never answers; the caller's reply
  // time-out ends the call.
  os->userExistsWithRootRights(account, onOwnThread<const std::string&, bool, bool>(
                                            this, [onResult](const std::string& name, bool exists, bool root) {
                                              if (onResult) onResult(sl::Args(name, exists, root));
                                            }));
}

SmartPtr<PeriodicUpdater> UserImpl::currentUpdater() const
{
  return repository() ? repository()->instanceOfPeriodicUpdaterWithCurrentProperties() : SmartPtr<PeriodicUpdater>();
}

bool UserImpl::installFirstUpdate(const SmartPtr<PeriodicUpdater>& updater, const Result& onResult)
{
  // A copy: the installation's start must not see the list change.
  const PeriodicUpdater::EntryPoints updates = updater->getUpdates();
  if (updates.empty()) return false;
  notifySuccess(onResult);
  updater->installUpdatesAsAdminIfPossible(updates.front(), cSilentInstall, PeriodicUpdater::StartResult());
  return true;
}

void UserImpl::startUpdate(const std::string&, const Result& onResult, const Failure& onError)
{
  if (!checkComputerActionAllowed(onError)) return;
  const SmartPtr<PeriodicUpdater> updater = currentUpdater();
  if (!updater) return postFailure(onError, hx::sl_WrongState);
  if (installFirstUpdate(updater, onResult)) return;
  // One search per request; finding nothing ends it like a failed search.
  updater->searchNow(onOwnThread<hx::ErrorID>(this, [this, updater, onResult, onError](hx::ErrorID error) {
    if (error == hx::NoError && installFirstUpdate(updater, onResult)) return;
    if (onError) onError(hx::sl_WrongState);
  }));
}

void UserImpl::installTool(const std::string&, const std::string& toolName, const std::string& targetPath,
                           const std::string& sourceUrl, const Result& onResult, const Failure& onError)
{
  if (!checkComputerActionAllowed(onError)) return;
  const std::optional<std::string> target = ToolInstallTarget::resolve(targetPath);
  const sl::Url source(sourceUrl);
  if (!target || !ToolInstallTarget::isAllowedSource(source)) return postFailure(onError, hx::hx_WrongParameter);
  const SmartPtr<::service::ExternalToolDeploy> deploy = toolDeploy();
  if (!deploy) return postFailure(onError, hx::sl_WrongState);
  ProgressReceiver progress;
  if (mToolDeployProgressHook) {
    const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
    UserImpl* self = this;
    progress = mToolDeployProgressHook(toolName, [self, watch, source] {
      if (watch->isLive()) self->cancelUpdate(source);
    });
  }
  const ::service::ExternalToolDeploy::ProgressCallback reports =
      progress ? ::service::ExternalToolDeploy::ProgressCallback(
                     [progress](long long done, long long total) { progress(done, total); })
               : ::service::ExternalToolDeploy::ProgressCallback();
  deploy->updateApps(hx::io::Path(*target, true), source,
                     onOwnThread<hx::ErrorID>(this,
                                              [onResult, onError](hx::ErrorID error) {
                                                if (error != hx::NoError) {
                                                  if (onError) onError(error);
                                                  return;
                                                }
                                                notifySuccess(onResult);
                                                if (onError) onError(hx::hx_CanceldSubscription);
                                              }),
                     reports);
}

void UserImpl::cancelUpdate(const sl::Url& source)
{
  if (const SmartPtr<::service::ExternalToolDeploy> deploy = toolDeploy()) deploy->cancel(source);
}

SmartPtr<::service::ExternalToolDeploy> UserImpl::toolDeploy() const
{
  ::service::ServiceRepository* services = serviceRepository();
  return services ? services->instance<::service::ExternalToolDeploy>() : SmartPtr<::service::ExternalToolDeploy>();
}

}  // namespace application::dm
