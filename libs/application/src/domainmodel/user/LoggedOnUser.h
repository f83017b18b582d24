#pragma once
// application::dm::LoggedOnUser, "LoggedOnUser": the user object of the
// person logged on at this computer's desktop. Beyond the user
// implementation it serves five remote functions through which peers put
// questions and requests to that person: the consent to remote support,
// the consent to remote-host access, a general confirmation, the
// installation of the remote host and obtaining administrator rights.
//
// The object shows nothing itself: the user interface installs hooks (the
// main window's and the remote-host tray's question hooks, the in-session
// view's install question and install start hooks), and the object turns
// the hook's answer into the remote result. Without a question hook nobody
// can be asked, and the question counts as refused. The answer callbacks
// handed to hooks may be called from any thread; the answer is served on
// the user's thread, and not at all once the user has shut down.
//
// The owned object follows the local computer's inquiry membership
// (inquiry identity and state) and, on every copy, marks itself logged off
// when the program quits (AboutToQuitCatcher).
//
// "obtainRootRights" acts on the computer: it is served only while the
// local computer's inquiry is assigned and open (UserImpl's
// checkComputerActionAllowed), else sl_WrongState.
//
// Thread rule: the main thread; no locks.
#include "domainmodel/company/CompanyAccountNameIdentity.h"
#include "domainmodel/log/LogID.h"
#include "domainmodel/user/UserImpl.h"

#include <boost/function.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace application::dm {

class AboutToQuitCatcher;

class LoggedOnUser : public UserImpl {
public:
  static constexpr const char* cTypeName = "LoggedOnUser";

  enum ObtainRootRightsState : std::int32_t {
    ObtainRootRightsIdle = 0,
    ObtainRootRightsRunning = 1,
  };

  using AnswerCallback = boost::function<void(UserAnswer)>;
  // Answer callback, asking user, title, question text.
  using QuestionHook = boost::function<void(const AnswerCallback&, const UserIdentity&, const std::string&,
                                            const std::string&)>;
  using InstallQuestionHook = boost::function<void(const AnswerCallback&)>;
  using InstallStartHook =
      boost::function<void(const CompanyAccountNameIdentity&, const Result&, const Failure&)>;

  // What both consents ask.
  static const char* const cConsentTitle;     // "Zugriffsanfrage"
  static const char* const cConsentQuestion;  // "%1 möchte mit dem Support beginnen. Stimmen Sie zu?"

  LoggedOnUser();
  ~LoggedOnUser() override;

  std::string getType() const override { return cTypeName; }
  // The implementation's step, the five registrations; on the owned object
  // the names and the inquiry membership; on every copy the quit mark.
  void onCreationDone() override;
  // The quit catcher goes, every connection goes, then the
  // implementation's step.
  void onShutdownBegin() override;

  // Remote functions, in registration order.
  void askForAllowRemoteSupport(const std::string& caller, const UserIdentity& asking, const Result& onResult,
                                const Failure& onError);
  void askForAllowRemoteHostAccess(const std::string& caller, const UserIdentity& asking, const Result& onResult,
                                   const Failure& onError);
  void installRemoteHost(const std::string& caller, const SystemAccount& account,
                         const CompanyAccountNameIdentity& company, const Result& onResult, const Failure& onError);
  // maxWaitMs 0xFFFFFFFF waits without limit.
  void obtainRootRights(const std::string& caller, const SystemAccount& account, const unsigned& maxWaitMs,
                        const Result& onResult, const Failure& onError);
  void askForConfirmation(const std::string& caller, const UserIdentity& asking, const std::string& title,
                          const std::string& text, const LogID& logId, const Result& onResult,
                          const Failure& onError);

  // Hooks: installing copies the function over the previous one.
  void hookAskForAllowInstall(const InstallQuestionHook& hook) { mInstallQuestionHook = hook; }
  void unhookAskForAllowInstall() { mInstallQuestionHook.clear(); }
  void hookStartDownloadAndInstallRH(const InstallStartHook& hook) { mInstallStartHook = hook; }
  void unhookStartDownloadAndInstallRH() { mInstallStartHook.clear(); }
  void hookGeneralConfirmationRequestFromMainView(const QuestionHook& hook) { mMainViewHook = hook; }
  void unhookGeneralConfirmationRequestFromMainView() { mMainViewHook.clear(); }
  void hookGeneralConfirmationRequestFromRHTray(const QuestionHook& hook) { mTrayHook = hook; }
  void unhookGeneralConfirmationRequestFromRHTray() { mTrayHook.clear(); }
  // The main-view hook when set, else the tray hook (possibly empty).
  QuestionHook currentGeneralConfirmationCallback() const;

  ObtainRootRightsState obtainRootRightsState() const { return mObtainRootRightsState; }
  // The membership this user follows (empty on copies and without one).
  SmartPtr<LocalComputerInquiry> boundLocalComputerInquiry() const { return mLocalComputerInquiry; }
  // Whether the quit catcher of this object exists and is connected.
  bool hasQuitCatcher() const;

  // The quit mark: adds the sub sign to the stored life sign.
  void changeSubLifeSignAfterReceivingAboutToQuitSignal(LifeSignOfUser subSign);

protected:
  void initUserName();
  void bindLocalInquiries();
  void updateInquiryState();
  void registerAboutToQuitCatcherForLogoffOrRestart();

private:
  void onAskForInstallAnswer(UserAnswer answer, const CompanyAccountNameIdentity& company, const Result& onResult,
                             const Failure& onError);
  void startInstallation(const CompanyAccountNameIdentity& company, const Result& onResult, const Failure& onError);
  void onLevelAppStartResult(hx::ErrorID result, const Result& onResult, const Failure& onError);

  ObtainRootRightsState mObtainRootRightsState = ObtainRootRightsIdle;
  InstallQuestionHook mInstallQuestionHook;
  InstallStartHook mInstallStartHook;
  SmartPtr<LocalComputerInquiry> mLocalComputerInquiry;
  QuestionHook mMainViewHook;
  QuestionHook mTrayHook;
  std::unique_ptr<AboutToQuitCatcher> mQuitCatcher;
};

}  // namespace application::dm
