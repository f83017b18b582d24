// The session's end progression on its owner's side, its mirror of the
// recorder's two states and its report on the presenting user.
#include "domainmodel/session/SessionImpl.h"

#include "TextConversion.h"
#include "domainmodel/DO_Binder.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/log/RecorderEntity.h"
#include "domainmodel/session/RemoteAccess.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionCommentCollector.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/user/LifeSignOfUser.h"
#include "domainmodel/user/User.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "service/DO_Repository.h"

#include <string>

namespace application::dm {

// ---- end progression ---------------------------------------------------------

void SessionImpl::notifyChange()
{
  Session::notifyChange();
  // The other observers hear of the change from the queue; the end checks
  // follow it here and now, so that a plain close runs to its end inside
  // the call that made the first step.
  if (m_followsItsEnd) onSessionChanged();
}

void SessionImpl::onSessionChanged()
{
  if (!m_followsItsEnd) return;
  checkForSessionRecordStopped();
  checkForSupportCaseSessionEndComments();
  checkForSessionEndComments();
  checkForGenerateReport();
}

void SessionImpl::checkForSessionRecordStopped()
{
  if (m_state == SESSION_STOPPING_RECORD && !m_isRecording && !m_isPauseRecording)
    state(SESSION_START_COLLECTING_COMMENTS);
}

void SessionImpl::checkForSupportCaseSessionEndComments()
{
  if (m_state != SESSION_START_COLLECTING_COMMENTS) return;
  state(SESSION_COLLECTING_INQUIRY_COMMENTS);
  completeComments();
}

void SessionImpl::completeComments()
{
  service::DO_Repository* facade = repository();
  if (m_inquiry && m_inquiry->reasonOfCreationIsAnSupportCase() && facade) {
    const SmartPtr<SessionImpl> self(this);
    const SmartPtr<Inquiry> inquiry = m_inquiry;
    const Identity description(m_inquiry->descriptionIdentity());
    const Failure failed = DO_Binder::bindLogWarning(
        description, "findOnServer->onInquiryDescriptionForLogFound",
        [self](hx::ErrorID error) { self->finishCollectingComments(error); });
    facade->findOnServer<InquiryDescription>(
        description,
        boost::function<void(const SmartPtr<InquiryDescription>&)>(
            [self, inquiry](const SmartPtr<InquiryDescription>& found) {
              self->onInquiryDescriptionForLogFound(found, inquiry);
            }),
        failed);
    return;
  }
  if (m_state == SESSION_COLLECTING_INQUIRY_COMMENTS) state(SESSION_COLLECTING_COMMENTS);
}

void SessionImpl::finishCollectingComments(hx::ErrorID)
{
  if (m_state == SESSION_COLLECTING_INQUIRY_COMMENTS) state(SESSION_COLLECTING_COMMENTS);
}

void SessionImpl::onInquiryDescriptionForLogFound(const SmartPtr<InquiryDescription>& description,
                                                  const SmartPtr<Inquiry>& inquiry)
{
  if (inquiry) {
    m_comments->replaceActive(Comment::createDefaultInquiryIDComment(std::to_string(inquiry->id())));
    m_comments->replaceActive(Comment::createDefaultInquiryClientIDComment(inquiry->descriptionClientId()));
    m_comments->replaceActive(Comment::createDefaultInquiryCompanyComment(inquiry->descriptionClientCompanyName()));
    m_comments->replaceActive(Comment::createDefaultInquiryClientNameComment(inquiry->descriptionClientName()));
    m_comments->replaceActive(Comment::createDefaultInquiryDescriptionTitle(inquiry->descriptionTitle()));
    m_comments->replaceActive(Comment::createDefaultInquiryDescriptionContent(
        description ? description->description() : std::string()));
    // Kind 4: into the session chat only.
    m_comments->handleInvisibleCommentsByTiming(TIMING_SESSION_END);
  }
  if (m_state == SESSION_COLLECTING_INQUIRY_COMMENTS) state(SESSION_COLLECTING_COMMENTS);
}

void SessionImpl::checkForSessionEndComments()
{
  if (m_state != SESSION_COLLECTING_COMMENTS) return;
  if (!m_comments->waitingSessionComments().getCommentsByTiming(TIMING_SESSION_END).empty()) {
    m_comments->moveToActive(TIMING_SESSION_END);
    for (const auto& active : m_comments->currentActiveSessionComments()) {
      if (active.second.timing == TIMING_SESSION_END && active.second.isInvisible()) {
        m_comments->handleInvisibleCommentsByTiming(TIMING_SESSION_END);
        break;
      }
    }
    notifyChange();
  }
  // The announcements above ran these checks again and may have moved on.
  if (m_state == SESSION_COLLECTING_COMMENTS && m_comments->currentActiveSessionComments().empty())
    state(SESSION_GENERATE_REPORT);
}

void SessionImpl::checkForGenerateReport()
{
  if (m_state != SESSION_GENERATE_REPORT) return;
  if (!m_remoteAccessConfig->generateReport()) return state(SESSION_CLOSED);
  const SmartPtr<TaskList> list = tasks();
  if (!list || !list->hasCreateReportCreator()) {
    // Nothing could ever make the report and answer: waiting for it would
    // hold the session and its close for good.
    HX_LOG(hx::LogInfo) << getAddr() << ": no report creator is installed, the session closes without a report";
    return state(SESSION_CLOSED);
  }
  state(SESSION_GENERATING_REPORT);
  startGenerateReport();
}

void SessionImpl::startGenerateReport()
{
  const SmartPtr<TaskList> list = tasks();
  if (!list) return;
  const SmartPtr<SessionImpl> self(this);
  list->createAndStartCreateReportTask(m_logPaths ? m_logPaths->logFile() : hx::io::Path(),
                                       [self] { self->onReportCreationDone(); });
}

void SessionImpl::onReportCreationDone() { state(SESSION_CLOSED); }

// ---- recording mirror ----------------------------------------------------------

void SessionImpl::onRecorderChanged()
{
  const SmartPtr<RecorderEntity> recorder = m_recorder;
  if (!recorder) return;
  const std::string movie = m_logPaths ? m_logPaths->recordingSWF_FileName() : std::string();
  const std::string page = m_logPaths ? m_logPaths->recordingWrapperFileName() : std::string();
  const bool recordingChanged = recorder->isRecording() != m_isRecording;
  m_isRecording = recorder->isRecording();
  if (recordingChanged) {
    if (m_isRecording) {
      writeToChatOrDirectToFile(LogEvent(LOG_RECORDING_STARTED, {"0", "0", movie, page}));
    } else {
      // Whole seconds, rounded, in the recorder's 32-bit arithmetic.
      const std::uint32_t seconds = (recorder->getRecordingDurationMs() + 500u) / 1000u;
      writeToChatOrDirectToFile(LogEvent(LOG_RECORDING_STOPPED, {std::to_string(seconds),
                                                                 std::to_string(recorder->getRecordingSizeBytes()),
                                                                 movie, page}));
    }
  }
  const bool paused = recorder->isPause();
  if (paused != m_isPauseRecording) {
    m_isPauseRecording = paused;
    if (m_isRecording)
      writeToChatOrDirectToFile(LogEvent(m_isPauseRecording ? LOG_RECORDING_PAUSED : LOG_RECORDING_CONTINUE,
                                         {m_sessionOwner ? m_sessionOwner->displayName() : std::string(),
                                          "ROLE_SUPPORTER"}));
    notifyChange();
  }
  if (recordingChanged) notifyChange();
}

// ---- report on the presenting user ---------------------------------------------

void SessionImpl::onCurrentPresentingUserChanged() { logReportAboutPresentingUser(); }

void SessionImpl::logReportAboutPresentingUser()
{
  const SmartPtr<User> user = m_presentingUser;
  if (!user || !m_presenter) return;
  const LifeSignOfUser sign = user->lifeSign();
  // Without the view of the presenter's resource nothing says the secure
  // screens are reached.
  const bool secureScreen = m_remoteAccess && m_remoteAccess->presenterHasAccessToSecureScreen();
  LogID id;
  if (User::mainLifeSignEquals(sign, Disconnected)) {
    if (User::subLifeSignIs(sign, Reboot))
      id = LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT;
    else if (User::subLifeSignIs(sign, LoggedOff))
      id = LOG_SESSION_PRESENTER_DISCONNECTED_LOGGED_OFF;
    else
      id = LOG_SESSION_PRESENTER_DISCONNECTED_CONNECTION;
  } else if (User::mainLifeSignEquals(sign, LoginScreen) && !secureScreen) {
    id = LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_LOGIN_SCREEN;
  } else if (User::mainLifeSignEquals(sign, SecurityScreen) && !secureScreen) {
    id = LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_SECURITY_SCREEN;
  } else {
    return;
  }
  logUserEvent(m_presenter, id);
}

}  // namespace application::dm
