#include "domainmodel/user/LoggedOnUser.h"

#include "TextConversion.h"
#include "delegate/ReceiverWatch.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/user/AboutToQuitCatcher.h"
#include "domainmodel/user/LocalInquiryState.h"
#include "domainmodel/user/OnOwnThread.h"
#include "log/FullLog.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "os_abstraction/SystemAccount.h"
#include "process/ExecuteService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"
#include "threading/ThreadInfo.h"

#include <QCoreApplication>

namespace application::dm {

const char* const LoggedOnUser::cConsentTitle = "Zugriffsanfrage";
const char* const LoggedOnUser::cConsentQuestion = "%1 möchte mit dem Support beginnen. Stimmen Sie zu?";

namespace {

// The texts pass the translation look-up; a loaded translation may replace
// them.
std::string translatedForUser(const char* text)
{
  return QCoreApplication::translate("application::dm::LoggedOnUser", text).toUtf8().toStdString();
}

void answerRefusedNobodyToAsk(const LoggedOnUser::Failure& onError, hx::ErrorID error)
{
  onError(error);
  onError(hx::hx_CanceldSubscription);
}

}  // namespace

LoggedOnUser::LoggedOnUser() = default;

LoggedOnUser::~LoggedOnUser() = default;

void LoggedOnUser::onCreationDone()
{
  UserImpl::onCreationDone();
  registerFunction("askForAllowRemoteSupport", &LoggedOnUser::askForAllowRemoteSupport);
  registerFunction("askForAllowRemoteHostAccess", &LoggedOnUser::askForAllowRemoteHostAccess);
  registerFunction("installRemoteHost", &LoggedOnUser::installRemoteHost);
  registerFunction("obtainRootRights", &LoggedOnUser::obtainRootRights);
  registerFunction("askForConfirmation", &LoggedOnUser::askForConfirmation);
  if (!isForeign()) {
    initUserName();
    if (repository()) {
      if (const SmartPtr<Configuration> config = repository()->instance<Configuration>())
        computerUUID(UUID(config->getComputerIdentity().name()));
    }
    bindLocalInquiries();
  }
  registerAboutToQuitCatcherForLogoffOrRestart();
}

void LoggedOnUser::onShutdownBegin()
{
  // Destroying the catcher cuts its connection to aboutToQuit.
  mQuitCatcher.reset();
  disconnect_all();
  mLocalComputerInquiry.reset();
  UserImpl::onShutdownBegin();
}

void LoggedOnUser::initUserName()
{
  if (const SmartPtr<::service::OS_AbstractionService> os = osApi()) logonName(os->userName());
  if (!repository()) return;
  if (const SmartPtr<Configuration> config = repository()->instance<Configuration>()) alias(config->getUserAlias());
}

void LoggedOnUser::bindLocalInquiries()
{
  mLocalComputerInquiry = localComputerInquiry();
  if (mLocalComputerInquiry) mLocalComputerInquiry->onChangesNotify(this, &LoggedOnUser::updateInquiryState);
}

void LoggedOnUser::updateInquiryState() { local_inquiry::apply(*this, mLocalComputerInquiry.get()); }

void LoggedOnUser::registerAboutToQuitCatcherForLogoffOrRestart()
{
  mQuitCatcher = std::make_unique<AboutToQuitCatcher>(this);
}

bool LoggedOnUser::hasQuitCatcher() const { return mQuitCatcher && mQuitCatcher->isConnected(); }

void LoggedOnUser::changeSubLifeSignAfterReceivingAboutToQuitSignal(LifeSignOfUser subSign) { setSubLifeSign(subSign); }

LoggedOnUser::QuestionHook LoggedOnUser::currentGeneralConfirmationCallback() const
{
  return mMainViewHook ? mMainViewHook : mTrayHook;
}

void LoggedOnUser::askForAllowRemoteSupport(const std::string& caller, const UserIdentity& asking,
                                            const Result& onResult, const Failure& onError)
{
  askForConfirmation(caller, asking, translatedForUser(cConsentTitle), translatedForUser(cConsentQuestion),
                     LOG_SESSION_PRESENT_REQUEST, onResult, onError);
}

void LoggedOnUser::askForAllowRemoteHostAccess(const std::string& caller, const UserIdentity& asking,
                                               const Result& onResult, const Failure& onError)
{
  askForConfirmation(caller, asking, translatedForUser(cConsentTitle), translatedForUser(cConsentQuestion),
                     LOG_SESSION_RH_ACCESS_REQUEST, onResult, onError);
}

void LoggedOnUser::askForConfirmation(const std::string&, const UserIdentity& asking, const std::string& title,
                                      const std::string& text, const LogID& logId, const Result& onResult,
                                      const Failure& onError)
{
  logEvent(logId);
  const QuestionHook hook = currentGeneralConfirmationCallback();
  if (!hook) return answerRefusedNobodyToAsk(onError, hx::hx_UserCanceldAction);
  hook(onOwnThread<UserAnswer>(
           this, [onResult, onError](UserAnswer answer) { forewardUserAnswer(answer, onResult, onError); }),
       asking, title, text);
}

void LoggedOnUser::installRemoteHost(const std::string&, const SystemAccount&,
                                     const CompanyAccountNameIdentity& company, const Result& onResult,
                                     const Failure& onError)
{
  HX_LOG(hx::LogProfile) << "installRemoteHost";
  logEvent(LOG_SESSION_INSTALL_RH_START);
  if (!mInstallQuestionHook) return answerRefusedNobodyToAsk(onError, hx::sl_WrongState);
  mInstallQuestionHook(onOwnThread<UserAnswer>(this, [this, company, onResult, onError](UserAnswer answer) {
    onAskForInstallAnswer(answer, company, onResult, onError);
  }));
}

void LoggedOnUser::onAskForInstallAnswer(UserAnswer answer, const CompanyAccountNameIdentity& company,
                                         const Result& onResult, const Failure& onError)
{
  if (answer == AnswerRefused) {
    logEvent(LOG_SESSION_INSTALL_RH_CANCELED_BY_REQUESTED);
    onError(hx::hx_UserCanceldAction);
    return;
  }
  // The start hook runs on the next turn, never inside the answer call.
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
      hx::delegate::bind_w_args(boost::function<void()>([this, watch, company, onResult, onError] {
        if (watch->isLive()) startInstallation(company, onResult, onError);
      }))));
}

void LoggedOnUser::startInstallation(const CompanyAccountNameIdentity& company, const Result& onResult,
                                     const Failure& onError)
{
  // The view that installed the hook may have closed since the answer:
  // nobody is left to install, and the caller must not wait for ever.
  if (!mInstallStartHook) return answerRefusedNobodyToAsk(onError, hx::sl_WrongState);
  mInstallStartHook(company, onResult, onError);
}

void LoggedOnUser::obtainRootRights(const std::string&, const SystemAccount& account, const unsigned& maxWaitMs,
                                    const Result& onResult, const Failure& onError)
{
  HX_LOG(hx::LogProfile) << "[obtainRootRights] state: " << static_cast<int>(mObtainRootRightsState);
  if (!checkComputerActionAllowed(onError)) return;
  if (mObtainRootRightsState == ObtainRootRightsRunning) {
    onError(hx::hx_ServiceAlreadyRunning);
    return;
  }
  ::service::ServiceRepository* services = serviceRepository();
  const SmartPtr<::service::ExecuteService> execute =
      services ? services->instance<::service::ExecuteService>() : SmartPtr<::service::ExecuteService>();
  if (!execute) {
    onError(hx::hx_ServiceNotRunning);
    return;
  }
  mObtainRootRightsState = ObtainRootRightsRunning;
  // The service may answer from a pool thread.
  const boost::function<void(hx::ErrorID)> served = onOwnThread<hx::ErrorID>(
      this, [this, onResult, onError](hx::ErrorID result) { onLevelAppStartResult(result, onResult, onError); });
  execute->obtainRootRightsForCurrentSession(account, maxWaitMs,
                                             [served](hx::ErrorID result, long) { served(result); });
}

void LoggedOnUser::onLevelAppStartResult(hx::ErrorID result, const Result& onResult, const Failure& onError)
{
  HX_LOG(hx::LogProfile) << "result: " << hx::toString(result);
  mObtainRootRightsState = ObtainRootRightsIdle;
  if (result != hx::NoError) {
    onError(result);
    return;
  }
  notifySuccess(onResult);
  onError(hx::hx_CanceldSubscription);
}

}  // namespace application::dm
