#pragma once
// application::dm::RemoteAccessConfigurationValue
// ("RemoteAccessConfigurationValue", "1.3"): the settings under which one
// support session runs, taken once when the session is made from the
// supporter's company account, the supporter's own choices and the local
// settings. It travels inside the session's stored form, so every
// participant's copy of the session sees the same settings. A local value
// made by its factory functions, never by a repository and never stored on
// its own.
//
// Stored form, one complex value "RemoteAccessConfigurationValue": the
// value's version, start kind, recording hidden, device policy, session-end
// policy, show support time, ask guest for permission; from "1.1" the three
// comment flags, session-log path, remote comfort functions, report, the
// comment map (a dictionary of ids and comments) and session password; from
// "1.2" close when the last client left; from "1.3" the two minimise
// settings. The automatic-recording setting is not stored: a value read
// from a copy keeps its own.
//
// Reading takes the groups the stored version carries (all of them for the
// any-version "*" or "0.0.0.0"); fields of later groups keep their values.
// A text that breaks off or holds a wrong kind of value throws the
// message's error and leaves the value as it was before the read.
//
// The factories take what a missing source (an empty pointer) would give
// from the defaults of createWithDefaults.
//
// copy() gives a value of its own with every field, the automatic-recording
// setting included. Only such a value of one's own may have its guest
// permission changed, before it is handed on (an inquiry's session
// archive); the session's value is never changed that way.
//
// Thread rule: the thread that made it; nothing changes it after creation
// except deserialize and, on a fresh copy, the guest-permission setter. No
// locks.
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/Comment.h"

#include <cstdint>
#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class AssignedComputer;
class CompanyAccount;
class Configuration;
class Supporter;

class RemoteAccessConfigurationValue : public DomainObjectTraits<LocalObject>, public DO_Shortcuts {
public:
  static constexpr const char* cTypeName = "RemoteAccessConfigurationValue";
  static constexpr const char* cVersion = "1.3";

  enum StartKind : std::uint32_t {
    StartedAsRemoteAccess = 0,
    StartedAsPresentation = 1,
  };

  using Ptr = SmartPtr<RemoteAccessConfigurationValue>;

  ~RemoteAccessConfigurationValue() override;
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  static Ptr createWithDefaults();
  static Ptr createForRemoteAccess(const SmartPtr<CompanyAccount>& account, const SmartPtr<Supporter>& supporter,
                                   const SmartPtr<Configuration>& config);
  // Unattended access to a company computer: the device and session-end
  // policies are the computer's.
  static Ptr createForRemoteAccess(const SmartPtr<CompanyAccount>& account, const SmartPtr<Supporter>& supporter,
                                   const SmartPtr<AssignedComputer>& computer, const SmartPtr<Configuration>& config);
  static Ptr createForPresentation(const SmartPtr<CompanyAccount>& account, const SmartPtr<Supporter>& supporter,
                                   const SmartPtr<Configuration>& config);

  // A new value with the same fields.
  Ptr copy() const;
  void setAskForSupportPermissionByGuest(bool ask) { m.askForSupportPermissionByGuest = ask; }

  void serialize(sl::Message& message) const;
  void deserialize(sl::Message& message);

  std::uint32_t startedAs() const { return m.startedAs; }
  bool isRecordingHidden() const { return m.recordingHidden; }
  bool isAutomaticRecordingStart() const { return m.automaticRecordingStart; }
  bool askForSupportPermissionByGuest() const { return m.askForSupportPermissionByGuest; }
  std::uint32_t ioDevicePolicy() const { return m.ioDevicePolicy; }
  std::uint32_t sessionEndPolicy() const { return m.sessionEndPolicy; }
  bool showTaxameter() const { return m.showTaxameter; }
  bool sessionStartComments() const { return m.sessionStartComments; }
  bool sessionEndComments() const { return m.sessionEndComments; }
  bool firstGuestEnterComments() const { return m.firstGuestEnterComments; }
  const std::string& sessionLogPath() const { return m.sessionLogPath; }
  bool generateReport() const { return m.generateReport; }
  bool automaticActivateZUD() const { return m.automaticActivateZUD; }
  bool closeSessionIfLastClientHasLeft() const { return m.closeSessionIfLastClientHasLeft; }
  const SessionComments& sessionComments() const { return m.sessionComments; }
  bool useSessionPassword() const { return m.useSessionPassword; }
  bool minimizeClientModuleAtEnterSession() const { return m.minimizeClientModuleAtEnterSession; }
  bool minimizeRH_ModuleAtEnterSession() const { return m.minimizeRH_ModuleAtEnterSession; }

private:
  // The members in declaration order, with the defaults of
  // createWithDefaults.
  struct Members {
    std::uint32_t startedAs = StartedAsRemoteAccess;
    bool recordingHidden = true;
    bool automaticRecordingStart = false;
    bool askForSupportPermissionByGuest = false;
    std::uint32_t ioDevicePolicy = 1;
    std::uint32_t sessionEndPolicy = 0;
    bool showTaxameter = true;
    bool sessionStartComments = false;
    bool sessionEndComments = false;
    bool firstGuestEnterComments = false;
    std::string sessionLogPath;
    bool generateReport = false;
    bool automaticActivateZUD = false;
    bool closeSessionIfLastClientHasLeft = true;
    SessionComments sessionComments;
    bool useSessionPassword = false;
    bool minimizeClientModuleAtEnterSession = false;
    bool minimizeRH_ModuleAtEnterSession = true;
  };

  // policiesOfComputer: the device and session-end policies come from
  // `computer` (none: the defaults) instead of the account.
  static Ptr create(StartKind kind, const SmartPtr<CompanyAccount>& account, const SmartPtr<Supporter>& supporter,
                    const AssignedComputer* computer, bool policiesOfComputer, const SmartPtr<Configuration>& config);

  Members m;
};

}  // namespace application::dm
