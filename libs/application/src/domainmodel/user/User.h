#pragma once
// application::dm::User: the interface of every user object, a person
// working at a computer as this program and its peers see it. The process
// the person works in owns and publishes the object; every other process
// holds a foreign copy that follows the published record. The kinds
// (LoggedOnUser, ConsoleUser, Supporter) each derive from UserImpl and name
// themselves by type name, which the kind tests compare, on copies too.
//
// Remote functions: onCreationDone registers the ten below in this order
// (the kinds add theirs after them). A call on a copy goes to the owner by
// name; only the owner runs it. Each takes the caller's endpoint first (who
// asks, as the server vouched for it) and answers through its two
// callbacks: success with a compact JSON array text, failure with a code.
//
// The life-sign helpers are static and work on any life sign, a peer's
// included; they never fail.
//
// Thread rule: the main thread; no locks.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DistributedDO.h"
#include "domainmodel/computer/WindowsSessionResourceIdentity.h"
#include "domainmodel/ComputerIdentity.h"
#include "domainmodel/inquiry/InquiryIdentity.h"
#include "domainmodel/session/SessionIdentity.h"
#include "domainmodel/user/LifeSignOfUser.h"
#include "domainmodel/user/UserIdentity.h"
#include "domainmodel/values/ModelEnumerations.h"
#include "domainmodel/values/UUID.h"
#include "startup/TiremEnums.h"

#include <cstdint>
#include <string>
#include <vector>

namespace service {
class SystemAccount;
}

namespace application::dm {

using SystemAccount = ::service::SystemAccount;

class User : public DistributedDO, public DO_Shortcuts {
public:
  static constexpr const char* cTypeName = "User";
  static constexpr const char* cVersion = "1.8";

  // A person's answer to a peer's question.
  enum UserAnswer : std::int32_t {
    AnswerAgreed = 0,
    AnswerRefused = 1,
    AnswerNotInTime = 2,
    AnswerRefusedBusy = 3,        // the supporter's join question: no more sessions
    AnswerRefusedWrongState = 4,  // reported as sl_WrongState
  };
  // What the local computer's inquiry is to this user (the logged-on and
  // console users compute it).
  using LocalComputerInquiryState = std::int32_t;
  using Paths = std::vector<std::string>;

  User();
  ~User() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  // The distributed object's step, then the ten registrations.
  void onCreationDone() override;

  // The remote functions, in registration order.
  virtual void joinInquiry(const std::string& caller, const InquiryIdentity& inquiry, const Result& onResult,
                           const Failure& onError) = 0;
  virtual void downloadFrom(const std::string& caller, const UserIdentity& from, const SessionIdentity& session,
                            const Paths& paths, const Result& onResult, const Failure& onError) = 0;
  virtual void downloadToDirectory(const std::string& caller, const UserIdentity& from,
                                   const SessionIdentity& session, const Paths& paths, const std::string& directory,
                                   const bool& flag, const Result& onResult, const Failure& onError) = 0;
  virtual void uploadTo(const std::string& caller, const UserIdentity& to, const SessionIdentity& session,
                        const Paths& paths, const Result& onResult, const Failure& onError) = 0;
  virtual void uploadToDirectory(const std::string& caller, const UserIdentity& to, const SessionIdentity& session,
                                 const Paths& paths, const std::string& directory, const bool& flag,
                                 const Result& onResult, const Failure& onError) = 0;
  virtual void checkForExistingFiles(const std::string& caller, const Paths& paths, const Result& onResult,
                                     const Failure& onError) = 0;
  virtual void checkForExistingFilesInTargetPath(const std::string& caller, const Paths& paths,
                                                 const std::string& targetDirectory, const Result& onResult,
                                                 const Failure& onError) = 0;
  virtual void doYouKnowThisUserWithRootRights(const std::string& caller, const SystemAccount& account,
                                               const Result& onResult, const Failure& onError) = 0;
  virtual void startUpdate(const std::string& caller, const Result& onResult, const Failure& onError) = 0;
  virtual void installTool(const std::string& caller, const std::string& toolName, const std::string& targetPath,
                           const std::string& sourceUrl, const Result& onResult, const Failure& onError) = 0;

  // Not remote: the join with the terms accepted, and leaving.
  virtual void joinInquiry_w_AgbsAccepted(const InquiryIdentity& inquiry, const Result& onResult,
                                          const Failure& onError) = 0;
  virtual void leaveInquiry(const InquiryIdentity& inquiry, const Result& onResult, const Failure& onError) = 0;

  virtual InquiryIdentity inquiryIdentity() const = 0;
  virtual bool isSameUser(const SmartPtr<User>& other) const = 0;
  virtual UserIdentity userIdentity() const = 0;
  virtual std::string displayName() const = 0;
  virtual void alias(const std::string& alias) = 0;
  virtual std::string alias() const = 0;
  virtual std::string logonName() const = 0;
  virtual std::string logonPath() const = 0;
  virtual std::string hostName() const = 0;
  virtual tirem::_OS os() const = 0;
  virtual ComputerIdentity computerIdentity() const = 0;
  virtual UUID computerUUID() const = 0;
  virtual UUID intranetUUID() const = 0;
  virtual WindowsSessionResourceIdentity resourceIdentity() const = 0;
  virtual bool isMyself() const = 0;
  virtual UAC_Level_State levelableState() const = 0;
  virtual std::int32_t windowsSessionId() const = 0;
  virtual bool isInConsoleWindowsSession() const = 0;
  virtual bool isAlive() const = 0;
  virtual bool canShowDialogs() const = 0;
  virtual LifeSignOfUser lifeSign() const = 0;
  // The kind, by type name (a copy gives the kind it copies).
  virtual bool isSupporter() const;
  virtual bool isLoggedOnUser() const;
  virtual bool isConsole() const;
  virtual bool hasEnoughRightsToInstallRemoteHost() const = 0;
  virtual bool withinInquiry() const = 0;
  virtual LocalComputerInquiryState currentLocalComputerInquiryState() const = 0;

  // The low 16 bits equal `mainSign` as a whole.
  static bool mainLifeSignEquals(LifeSignOfUser lifeSign, std::uint32_t mainSign);
  // Every bit of `subSign` is set in the high 16 bits; a value with a bit
  // in the low 16 bits never matches.
  static bool subLifeSignIs(LifeSignOfUser lifeSign, std::uint32_t subSign);
  // The life sign with its main sign changed: the same main sign keeps
  // everything; another one first clears the present main sign with its
  // own sub signs, then sets the new one. Sub signs of other main signs
  // stay.
  static LifeSignOfUser withMainLifeSign(LifeSignOfUser lifeSign, std::uint32_t mainSign);
};

}  // namespace application::dm
