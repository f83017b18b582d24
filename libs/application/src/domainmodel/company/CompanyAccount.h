#pragma once
// application::dm::CompanyAccount ("CompanyAccount", "1.0"): the
// server-stored record of one company that gives support: its name and
// e-mail address, its terms of use, the colours of its guest module, the
// defaults its remote hosts and support sessions take, and the links to its
// name object, settings object, inquiry lists and assigned computers. Every
// property is one persistent key; a getter returns its own fixed default
// while its key is absent, and also when another client stored a value that
// does not decode as the key's type.
//
// Value forms: plain texts; compact JSON of typed values; "1"/"0" for the
// terms switch; the terms text compressed (ServerDO's compressed form). The
// default terms text is stored as ISO 8859-1, the form the terms dialog
// expects; every other text is stored as given (UTF-8).
//
// The change-only setters (monitor, local input, access policy pairs) write
// only when the key does not read so already; every other setter writes on
// each call, which shows while the key is absent.
//
// Once a settings object is set, the account forwards the session switches
// and tool records to it and relays each of its changes as a change of the
// account; without one the forwarding setters do nothing and the getters
// answer fixed values.
//
// Thread rule: the thread that creates it (the main thread); no locks. The
// settings relay is delivered on that thread.
#include "delegate/SmartPtr.h"
#include "domainmodel/Identity.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/company/CompanyAccountNameIdentity.h"
#include "domainmodel/computer/ComputerIODevicesPolicy.h"

#include <boost/function.hpp>

#include <cstdint>
#include <deque>
#include <string>

namespace service {
class CompanyProperties;
class SupporterDescriptionValue;
}  // namespace service

namespace application::dm {

class CompanyAccountSettings;
class Configuration;
class SplashScreenUrlValue;
class Supporter;
class ToolConfig;

class CompanyAccount : public ServerDO {
public:
  static constexpr const char* cTypeName = "CompanyAccount";
  static constexpr const char* cVersion = "1.0";

  // Keys of the account.
  static constexpr const char* cNameIdentityKey = "CompanyAccountNameIdentity";
  static constexpr const char* cNameKey = "UsrDefinedCompanyName";
  static constexpr const char* cEmailKey = "CompanyEmail";
  static constexpr const char* cSupportersKey = "RegisteredSupporters";
  static constexpr const char* cGuestEndScreenKey = "GuestEndSplashScreen";
  static constexpr const char* cGuestEndScreenActivationKey = "GuestEndSplashScreenActivation";
  static constexpr const char* cGuestColorKey = "GuestModulColor";
  static constexpr const char* cGuestTextColorKey = "GuestModulTextColor";
  static constexpr const char* cPostSessionPolicyKey = "PostSessionPolicy";
  static constexpr const char* cHintRecordingKey = "HintGuestOnSessionRecording";
  static constexpr const char* cAutomaticRecordingKey = "AutomaticRecordingStart";
  static constexpr const char* cForcedMinVersionKey = "ForcedMinVersion";
  // Supporters and documentation settings.
  static constexpr const char* cAvailableSupporterPart = "Supporter";
  static constexpr const char* cDocumentationLockedKey = "DocumentationSettingsLocked";
  static constexpr const char* cSessionStartCommentKey = "SessionStartCommentActive";
  static constexpr const char* cSessionFinishCommentKey = "SessionFinishCommentActive";
  static constexpr const char* cFirstClientEnterCommentKey = "FirstClientEnterCommentActive";
  static constexpr const char* cSessionLogPathKey = "SessionLogPath";
  // Two-part keys, made once: every read of a default asks for its key.
  static const std::string& termsActiveKey();
  static const std::string& termsContentKey();
  static const std::string& monitorDefaultKey();
  static const std::string& localInputDefaultKey();
  static const std::string& wallpaperDefaultKey();
  static const std::string& accessPolicyDefaultKey();

  static constexpr const char* cDefaultGuestColor = "#393a42";
  static constexpr const char* cDefaultGuestTextColor = "#eaeaea";
  // The terms text a new account gets (before translation), UTF-8 here.
  static const char* const cDefaultTerms;

  // Post-session policies.
  enum SessionEndPolicy : std::uint32_t {
    NothingAtSessionEnd = 0,
    LockUserAtSessionEnd = 1,
    LogoutUserAtSessionEnd = 2,
  };

  ~CompanyAccount() override;
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  // The base's step, then the creation defaults: the two terms keys when
  // absent (the remote-host defaults already read as what they would get).
  void onCreationDone() override;
  // Drops every signal connection of the account (the settings relay
  // among them), then the base's step.
  void onShutdownBegin() override;

  // Links: "Inquiries", "InquiriesArchive", "AssignedComputers", each with
  // "~" and the escaped name of the account's identity.
  std::string inquiriesIdentity() const;
  std::string inquiriesArchiveIdentity() const;
  std::string assignedComputersIdentity() const;
  CompanyAccountNameIdentity companyAccountNameIdentity() const;
  void set(const CompanyAccountNameIdentity& identity);

  // Writes the supporters (always), then the e-mail and the name when they
  // are not empty. Nothing for an empty pointer.
  void set(const SmartPtr<::service::CompanyProperties>& properties);
  // Keeps the settings object and relays its changes; it notifies once at
  // once. Nothing for an empty pointer.
  void set(const SmartPtr<CompanyAccountSettings>& settings);
  void set(bool readOnly) { mReadOnly = readOnly; }
  bool isReadOnly() const { return mReadOnly; }
  const SmartPtr<CompanyAccountSettings>& settings() const { return mSettings; }
  // Both synchronisation flags are set.
  bool isConnectedToServer() const;
  // The local configuration, from the account's repository; empty without
  // one.
  SmartPtr<Configuration> config() const;

  std::string name() const;
  void namedByUser(const std::string& name);
  std::string email() const;
  void email(const std::string& email);

  // Forwarded to the settings object.
  void toolConfiguration(const std::string& tool, const SmartPtr<ToolConfig>& config);
  SmartPtr<ToolConfig> toolConfiguration(const std::string& tool) const;
  void showTaxameter();
  void hideTaxameter();
  bool shouldTaxameterBeShown() const;
  void generateReport();
  void dontGenerateReport();
  bool hasToGeneratedReport() const;
  void useSessionPassword(bool use);
  bool useSessionPassword() const;
  void askForSupportPermissionByGuest(bool ask);
  bool askForSupportPermissionByGuest() const;

  // Terms of use, end screen and colours.
  bool AGBsAreActive() const;
  void AGBsAreActive(bool active);
  // The stored bytes as they are (ISO 8859-1 for the default text).
  std::string companyAGBs() const;
  void companyAGBs(const std::string& terms);
  SplashScreenUrlValue guestFinishSplashScreen() const;
  void guestFinishSplashScreen(const SplashScreenUrlValue& screen);
  bool showCustomAdScreenAtClient() const;
  void showCustomAdScreenAtClient(bool show);
  std::string guestModulColor() const;
  void guestModulColor(const std::string& color);
  std::string guestModulTextColor() const;
  void guestModulTextColor(const std::string& color);

  // Remote-host defaults.
  bool isToTurnOffMonitorAtDefault() const;
  void turnOffMonitorAtDefault();
  void leaveMonitorOnAtDefault();
  bool isToTurnOffLocalInputAtDefault() const;
  void turnOffLocalInputAtDefault();
  void leaveLocalInputOnAtDefault();
  bool isToTurnWallpaperAtDefault() const;
  void turnOffWallpaperAtDefault();
  void leaveWallpaperOnAtDefault();
  // The stored policy equals 1 (an absent key counts as 1).
  bool isRHAccessByPasswordDefault() const;
  void accessRHByPasswordDefault();
  void accessRHBySupportPermissionDefault();
  // Monitor off: default and black screen, local input not consulted;
  // else default, with view-only when local input is off; plus the
  // wallpaper bit when the wallpaper is to go.
  ComputerIODevicesPolicy ioDevicePolicy() const;

  std::uint32_t sessionEndPolicy() const;
  bool isRemoteHostUserIsLockedAtSessionEnd() const;
  bool isRemoteHostUserIsLoggedOutAtSessionEnd() const;
  void lockRemoteHostUserAtSessionEnd();
  void logoutRemoteHostUserAtSessionEnd();
  void resetSessionEndState();

  bool getHintGuestOnSessionRecording() const;
  void setHintGuestOnSessionRecording(bool hint);
  bool isAutomaticRecordingStart() const;
  void setSessionRecordingStartAutomatically(bool automatic);
  std::string forcedMinVersion() const;
  void forcedMinVersion(const std::string& version);

  // Supporter lists. The registered supporters are the login's list (an
  // absent or unreadable key: none); the available ones are those whose
  // expiring "Supporter~<user identity>" key holds their published
  // object's address. Only keys whose first part is exactly "Supporter"
  // count.
  using SupporterDescriptions = std::deque<SmartPtr<::service::SupporterDescriptionValue>>;
  using KnownSupportersResult = boost::function<void(const SupporterDescriptions&)>;
  SupporterDescriptions registeredSupporters() const;
  // Some description's account name equals the supporter's account name or
  // e-mail address, byte for byte.
  static bool isRegistered(const Supporter& supporter, const SupporterDescriptions& list);
  // The first registered description of that account name; "" for none.
  std::string displayNameOfRegisteredSupporter(const std::string& accountName) const;
  std::deque<Identity> availableSupporterIdentities() const;
  bool atLeastOneSupporterAvailable() const { return !availableSupporterIdentities().empty(); }
  // Later, on this thread: the registered supporters, then each available
  // supporter found who is not registered yet (once). A supporter no longer
  // found is left out. `result` must be set.
  void knownSupporters(const KnownSupportersResult& result) const;
  void addAvailableSupporter(Supporter& supporter);
  void removedAvailableSupporter(const Supporter& supporter);
  static std::string availableSupporterKey(const Supporter& supporter);

  // Roles and documentation rules. A localAdmin reads the local
  // configuration's comment settings; writes go company-wide whenever
  // isAllowedToSetSettingsForTeam holds, else to the local configuration.
  static bool isLocalAdmin(const Supporter& supporter);
  static bool isSupporterAdmin(const Supporter& supporter);
  bool isAllowedToSetSettingsForTeam(const Supporter& supporter) const;
  bool documentationSettingsAreSetToLocked() const;
  bool documentationSettingsLockedForSupporter(const Supporter& supporter) const;
  void lockDocumentationSettingsForSupporter(const Supporter& supporter);
  void unlockDocumentationSettingsForSupporter(const Supporter& supporter);
  bool areSessionStartCommentsRequested(const Supporter& supporter) const;
  void requestSessionStartComments(const Supporter& supporter);
  void dontRequestSessionStartComments(const Supporter& supporter);
  bool areSessionEndCommentsRequested(const Supporter& supporter) const;
  void requestSessionEndComments(const Supporter& supporter);
  void dontRequestSessionEndComments(const Supporter& supporter);
  bool areFirstGuestEnterCommentsRequested(const Supporter& supporter) const;
  void requestFirstGuestEnterComments(const Supporter& supporter);
  void dontRequestFirstGuestEnterComments(const Supporter& supporter);
  // Without a configuration the local location reads "".
  std::string sessionLogPathForSupporter(const Supporter& supporter) const;
  void setSessionlogPath(const std::string& path, const Supporter& supporter);

private:
  bool commentsRequested(const char* key, bool (Configuration::*read)() const, const Supporter& supporter) const;
  void requestComments(const char* key, void (Configuration::*writeLocal)(), bool request,
                       const Supporter& supporter);
  void setupDefaultCompanySettings();
  bool has(const std::string& key) const;
  std::string linkedIdentity(const char* type) const;
  bool jsonFlag(const std::string& key, bool fallback) const;
  void jsonFlag(const std::string& key, bool value);
  std::int32_t jsonNumber(const std::string& key, std::int32_t fallback) const;
  void jsonNumber(const std::string& key, std::int32_t value);

  SmartPtr<CompanyAccountSettings> mSettings;
  bool mReadOnly = false;
  // The terms as last read, with the stored value they were inflated from:
  // the same value reads as the same terms, and the terms are inflated and
  // decoded again only when the value changed.
  mutable bool mTermsRead = false;
  mutable std::string mTermsValue;
  mutable std::string mTerms;
};

}  // namespace application::dm
