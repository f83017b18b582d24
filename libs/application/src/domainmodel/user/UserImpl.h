#pragma once
// application::dm::UserImpl: the user interface implemented for all three
// kinds. It holds what a user publishes about itself, writes and reads the
// user record, keeps the owned user's life sign and log-on session data
// current once a second, shows an observer the life sign corrected by the
// state of the observation, joins and leaves inquiries, answers the file
// checks and turns a person's answer into a remote function's result.
//
// The record ("User", version "1.8"): logon name, alias, computer identity,
// resource identity, levelable state, inquiry identity, windows session id,
// stored life sign, computer UUID, intranet UUID, console flag, the
// operating system's name, host name (read from "1.2" on), local computer
// inquiry state (read from "1.5" on). The writer writes all fourteen; a
// field the reader's version does not cover keeps its value, and a record
// that breaks off or holds a wrong kind of value leaves every field as it
// was (it never throws). A copy reads the record at every change of the
// entry: the compact form serialize writes is read straight from the text
// (readWrittenForm), any other text through the message.
//
// Setters compare and notify only on a real change. A foreign copy changes
// only by reading a record: it starts no timer and connects to nothing.
//
// The renewal runs on the process clock (and so on the wall-clock seam
// tests drive): a light poll posted to the owning thread every
// cRenewalPollMs renews at once on the first poll and then whenever
// cRenewalPeriodMs have passed on the process clock since the last due
// time.
//
// Thread rule: the main thread; no locks. Answer callbacks of the kinds'
// question hooks may come from any thread; the kinds queue them here.
#include "delegate/SmartPtr.h"
#include "domainmodel/log/LogID.h"
#include "domainmodel/user/User.h"

#include <boost/function.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace service {
class ExternalToolDeploy;
class OS_AbstractionService;
}  // namespace service

namespace sl {
class PlainJsonCursor;
class Url;
}  // namespace sl

namespace hx::time {
class PeriodicTimer;
}

namespace hx::delegate::comfort {
class ReceiverWatch;
}

namespace application::dm {

class Configuration;
class Inquiry;
class InquiryRdModelProjection;
class LocalComputerInquiry;
class PeriodicUpdater;

class UserImpl : public User {
public:
  static constexpr unsigned cRenewalPeriodMs = 1000;
  static constexpr unsigned cRenewalPollMs = 100;

  // Reports the progress of a tool deployment: done and total.
  using ProgressReceiver = boost::function<void(std::int64_t, std::int64_t)>;
  using ToolDeployProgressHook =
      boost::function<ProgressReceiver(const std::string& toolName, const boost::function<void()>& cancel)>;

  UserImpl();
  ~UserImpl() override;

  // The base's step; on the owned object then the levelable state, the
  // session properties, operating system and host name, the renewal, and
  // the configuration's computer identity.
  void onCreationDone() override;
  // Every connection goes, the renewal stops, then the base's step.
  void onShutdownBegin() override;

  void serialize(sl::Message& message) const override;
  using User::deserialize;
  void deserialize(sl::Message& message, const tirem::VersionInfo& version) override;
  // The record exactly as serialize writes it, with the fields the version
  // reads; any other text gives false and changes nothing. It stands in for
  // deserialize, so a kind of user that reads its record otherwise
  // overrides both (as Supporter does).
  bool readWrittenForm(std::string_view json, const tirem::VersionInfo& version) override;

  // Remote functions.
  void joinInquiry(const std::string& caller, const InquiryIdentity& inquiry, const Result& onResult,
                   const Failure& onError) override;
  // The four transfers are a supporter's: here they answer
  // tirem_NotImplemented at once and do nothing else.
  void downloadFrom(const std::string& caller, const UserIdentity& from, const SessionIdentity& session,
                    const Paths& paths, const Result& onResult, const Failure& onError) override;
  void downloadToDirectory(const std::string& caller, const UserIdentity& from, const SessionIdentity& session,
                           const Paths& paths, const std::string& directory, const bool& flag,
                           const Result& onResult, const Failure& onError) override;
  void uploadTo(const std::string& caller, const UserIdentity& to, const SessionIdentity& session,
                const Paths& paths, const Result& onResult, const Failure& onError) override;
  void uploadToDirectory(const std::string& caller, const UserIdentity& to, const SessionIdentity& session,
                         const Paths& paths, const std::string& directory, const bool& flag, const Result& onResult,
                         const Failure& onError) override;
  // Which of the listed files already exist in the local file-transfer
  // folder (the configuration's), as a JSON array of FileExistence values.
  // Never fails.
  void checkForExistingFiles(const std::string& caller, const Paths& paths, const Result& onResult,
                             const Failure& onError) override;
  // The same for the given folder (empty: the local file-transfer folder).
  // A logged-on or console user serves it only while the local computer's
  // inquiry is assigned and open (checkComputerActionAllowed), else
  // sl_WrongState.
  void checkForExistingFilesInTargetPath(const std::string& caller, const Paths& paths,
                                         const std::string& targetDirectory, const Result& onResult,
                                         const Failure& onError) override;
  // Asks the operating-system service whether the account exists with
  // administrator rights; its answer (name, exists, has rights) comes as
  // ["name",exists,rights]. This platform's service never answers.
  void doYouKnowThisUserWithRootRights(const std::string& caller, const SystemAccount& account,
                                       const Result& onResult, const Failure& onError) override;
  // Only while checkComputerActionAllowed. Known updates of the current
  // periodic updater: "[]" at once, then the first is started silently
  // (" /S" after its start parameters) with administrator rights where
  // possible; its outcome is not reported. None known: one search, then the
  // same, or sl_WrongState when it failed or found nothing.
  void startUpdate(const std::string& caller, const Result& onResult, const Failure& onError) override;
  // Only while checkComputerActionAllowed. Deploys the tool from the source
  // to the target (see ToolInstallTarget: another target or source answers
  // hx_WrongParameter before anything is fetched); the progress hook, when
  // set, is called once with the tool name and a cancel action. Success:
  // "[]", then hx_CanceldSubscription; otherwise the deployment's error.
  void installTool(const std::string& caller, const std::string& toolName, const std::string& targetPath,
                   const std::string& sourceUrl, const Result& onResult, const Failure& onError) override;

  void joinInquiry_w_AgbsAccepted(const InquiryIdentity& inquiry, const Result& onResult,
                                  const Failure& onError) override;
  void leaveInquiry(const InquiryIdentity& inquiry, const Result& onResult, const Failure& onError) override;

  // Identity and names.
  UserIdentity userIdentity() const override;
  // The alias, or else "<logon name> (<host name>)".
  std::string displayName() const override;
  // "<computer name>/<logon name>".
  std::string logonPath() const override;
  // The owned object: the address of this log-on session's published
  // resource when there is one; a copy, or an owner without one: the stored
  // value.
  WindowsSessionResourceIdentity resourceIdentity() const override;
  ComputerIdentity computerIdentity() const override { return mComputerIdentity; }
  UUID computerUUID() const override { return mComputerUUID; }
  UUID intranetUUID() const override { return mIntranetUUID; }
  std::string hostName() const override { return mHostName; }
  tirem::_OS os() const override { return mOS; }
  std::string logonName() const override { return mLogonName; }
  std::string alias() const override { return mAlias; }
  InquiryIdentity inquiryIdentity() const override { return mInquiryIdentity; }
  UAC_Level_State levelableState() const override { return mLevelableState; }
  std::int32_t windowsSessionId() const override { return mWindowsSessionId; }
  bool isInConsoleWindowsSession() const override { return mInConsoleSession; }
  LocalComputerInquiryState currentLocalComputerInquiryState() const override { return mLocalInquiryState; }
  bool isMyself() const override { return !isForeign(); }
  bool withinInquiry() const override { return !mInquiryIdentity.empty(); }
  bool hasEnoughRightsToInstallRemoteHost() const override;
  bool isSameUser(const SmartPtr<User>& other) const override;

  // Setters; each notifies only on a change.
  void logonName(const std::string& name);
  void alias(const std::string& alias) override;
  void computerUUID(const UUID& uuid);
  void intranetUUID(const UUID& uuid);
  void inquiryIdentity(const InquiryIdentity& inquiry);
  void currentLocalComputerInquiryState(LocalComputerInquiryState state);
  void computer(const Identity& computer);
  void windowsSessionResource(const Identity& resource);
  // The repository's hand-over of the computer right after construction:
  // stored without a notification.
  void set(const ComputerIdentity& computer) { mComputerIdentity = computer; }

  // Life sign.
  // The observer's view: the stored sign corrected by the observation.
  LifeSignOfUser lifeSign() const override;
  LifeSignOfUser storedLifeSign() const { return mLifeSign; }
  bool isAlive() const override;
  bool canShowDialogs() const override;
  void setMainLifeSign(std::uint32_t mainSign);
  void setSubLifeSign(std::uint32_t subSign);
  // The low 12 bits of the stored sign equal `mainSign`.
  bool mainLifeSignEquals(std::uint32_t mainSign) const;
  using User::mainLifeSignEquals;
  // On a held value, without notification.
  static void setMainLifeSign(LifeSignOfUser& lifeSign, std::uint32_t mainSign);
  static void setSubLifeSign(LifeSignOfUser& lifeSign, std::uint32_t subSign) { lifeSign |= subSign; }
  static void addLifeSign(LifeSignOfUser& lifeSign, std::uint32_t bits) { lifeSign |= bits; }
  static void removeLifeSign(LifeSignOfUser& lifeSign, std::uint32_t bits) { lifeSign &= ~bits; }

  // Answer 0: success "[]"; 2: sl_TimeOut; 4: sl_WrongState; any other:
  // hx_UserCanceldAction; then always hx_CanceldSubscription. Both
  // callbacks must be set.
  static void forewardUserAnswer(UserAnswer answer, const Result& onResult, const Failure& onError);
  // "[]" to the callback when it is set.
  static void notifySuccess(const Result& onResult);
  // Emits the event with the display name as its one parameter on the
  // repository's log-event service (nothing without one).
  void logEvent(LogID id) const;

  // The local computer's inquiry membership, its current read model and
  // that model's inquiry; each may be empty.
  SmartPtr<LocalComputerInquiry> localComputerInquiry() const;
  SmartPtr<InquiryRdModelProjection> currentLocalInquiryRdModel() const;
  SmartPtr<Inquiry> currentLocalInquiry() const;

  // The one check of functions that act on the computer: true while the
  // local computer's current inquiry is assigned to a supporter and neither
  // finished nor erased; otherwise false after answering sl_WrongState
  // (posted) to onError.
  bool checkComputerActionAllowed(const Failure& onError) const;

  SmartPtr<::service::OS_AbstractionService> osApi() const;
  // The session's desktop is active (bit 2 of its desktops, else bit 1 of
  // a second answer).
  bool hasActiveDesktop() const;
  // The input desktop is the user's (bit 2).
  bool withinInteractiveDesktop() const;

  void hookToolDeployProgress(const ToolDeployProgressHook& hook) { mToolDeployProgressHook = hook; }
  void unhookToolDeployProgress() { mToolDeployProgressHook.clear(); }
  // Cancels the running deployment from that source.
  void cancelUpdate(const sl::Url& source);

protected:
  // The record's fields as read, before they replace the held ones.
  struct Record {
    std::string logonName, alias, computer, resource, inquiry, computerUUID, intranetUUID, os, host;
    int levelable = 0, session = -1, lifeSign = 0, inquiryState = 0;
    bool console = false;
  };
  // A record to read into: the fields a version may leave out hold their
  // present values.
  Record unreadRecord() const;
  // The record's complex value at the cursor in the form serialize writes
  // it, the fields the version reads, into `read`; false at the first
  // piece that is not in that form.
  static bool readWrittenRecord(sl::PlainJsonCursor& cursor, const tirem::VersionInfo& version, Record& read);
  // Replaces the held fields by the read ones; one notification for any
  // change.
  void takeRecord(const Record& read);
  // An integer of the written form as the message reads a signed 32-bit
  // field: its low bits.
  static int low32(std::int64_t number);

  // One renewal: the life sign, then the session properties.
  void onTimer();
  // The poll of the renewal timer: onTimer when due on the process clock.
  void onRenewalPoll();
  void updateUserLifeSign();
  void updateWindowsSessionProperties();
  void evaluateLevelableState();
  void onConfigurationChanged();

private:
  static void renewalPoll(UserImpl* user, std::shared_ptr<hx::delegate::comfort::ReceiverWatch> watch);
  void joinInquiryWithTerms(const InquiryIdentity& inquiry, bool termsAccepted, const Result& onResult,
                            const Failure& onError);
  void joinWithRdModel(const SmartPtr<InquiryRdModelProjection>& model, bool termsAccepted, const Result& onResult,
                       const Failure& onError);
  void leaveWithRdModel(const SmartPtr<InquiryRdModelProjection>& model, const Result& onResult,
                        const Failure& onError);
  void answerFileChecks(const std::string& folder, const Paths& paths, bool byFileName, const Result& onResult) const;
  SmartPtr<Configuration> configuration() const;
  void startRenewal();
  SmartPtr<PeriodicUpdater> currentUpdater() const;
  // False when the updater knows no update; otherwise answers "[]" and
  // starts the first one.
  bool installFirstUpdate(const SmartPtr<PeriodicUpdater>& updater, const Result& onResult);
  SmartPtr<::service::ExternalToolDeploy> toolDeploy() const;

  WindowsSessionResourceIdentity mResourceIdentity;
  ComputerIdentity mComputerIdentity;
  UUID mComputerUUID{std::string()};
  UUID mIntranetUUID{std::string()};
  std::string mLogonName;
  std::string mAlias;
  std::string mHostName;
  UAC_Level_State mLevelableState = Levelable_by_Myself;
  tirem::_OS mOS;
  InquiryIdentity mInquiryIdentity;
  std::int32_t mWindowsSessionId = -1;
  LifeSignOfUser mLifeSign = ActiveDesktop;
  std::unique_ptr<hx::time::PeriodicTimer> mRenewalTimer;
  bool mInConsoleSession = false;
  LocalComputerInquiryState mLocalInquiryState = 0;
  ToolDeployProgressHook mToolDeployProgressHook;
  std::uint64_t mNextRenewalMs = 0;
  SmartPtr<Configuration> mConfiguration;
};

}  // namespace application::dm
