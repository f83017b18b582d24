#pragma once
// application::dm::Configuration_w_Qt: the configuration kept in the settings
// stores. Four stores and a few values in memory:
// - the per-user store (INI, user scope, the application's names; mode 0600)
//   exists only when the user-storage mode is not NO_STORAGE;
// - the all-users store (INI, system scope, "norvale software ag", "tirem")
//   always; its secrets ("computer-secret" and the logins of
//   "anonymous_network" and "cached_network") go to an owner-only companion
//   file beside it, so that the store itself stays readable for everybody;
// - the shared store ("norvale Software (tirem)", "SharedConfig") always;
// - the remote-host settings (RemoteHostSettings) for the roles guest,
//   remoteHost and remoteHostSetup.
// An operation whose store the process lacks gives its default and writes
// nothing. A secret this account cannot read reads as empty.
//
// Life: construct, the three set calls (command line first, which also
// registers the options read later), then the repository's onCreationDone.
// Thread rule: the main thread; no locks.
#include "domainmodel/Configuration.h"
#include "domainmodel/StorageMode.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

class SettingsPersister;

namespace hx {
class commandLineInterface;
}

namespace application::dm {

class ProductRole;
class RemoteHostSettings;

class Configuration_w_Qt : public Configuration {
public:
  // The service's server hosts, set by the deployment (and by tests).
  struct ServerHosts {
    // Three hosts of the main service; the first is the default server.
    std::vector<std::string> main;
    // The host of the second support service.
    std::string second;
  };
  static ServerHosts serverHosts();
  static void setServerHosts(const ServerHosts& hosts);

  // The scramble keys of the stored secrets (the scrambled text carries its
  // key, so texts scrambled with other keys still read back).
  static constexpr std::uint32_t cComputerSecretKey = 0x5d3a91c7u;
  static constexpr std::uint32_t cAccessPasswordKey = 0x2c81f04bu;
  static constexpr std::uint32_t cSettingsPasswordKey = 0x7e19b5d2u;
  static constexpr std::uint32_t cPortalPasswordKey = 0x41c6e83au;
  // The argument text of the logging's "enableLog" option: to file, level 32.
  static constexpr const char* cEnableLogText = " 2 32";

  Configuration_w_Qt();
  ~Configuration_w_Qt() override;

  void set(hx::commandLineInterface* commandLine);
  void set(const UserStorage& storage);
  void set(const GlobalStorage& storage);

  void onCreationDone() override;
  void onShutdownBegin() override;

  // Network, server, updates, computer identity.
  ComputerIdentity getComputerIdentity() const override;
  std::string getComputerSecret() const override;
  void setComputerIdentity(const ComputerIdentity& identity, const std::string& secret) override;
  void ignoredUpdateVersion(const tirem::VersionInfo& version) override;
  tirem::VersionInfo ignoredUpdateVersion() const override;
  CurrentOnlineState getDesiredOnlineState() const override;
  void setDesiredOnlineState(CurrentOnlineState state) override;
  Url_w_SSH_Auth getServerAddress() const override;
  void setServerAddress(const Url_w_SSH_Auth& address) override;
  void setServerToDefaultAddress() override;
  void selectWorkingServer(const Url_w_SSH_Auth& address) override;
  bool wouldSwitchToBrevantaServer(const Url_w_SSH_Auth& candidate) const override;
  bool wouldSwitchFromBrevantaServer(const Url_w_SSH_Auth& candidate) const override;
  bool wouldSwitchToCustomerServer(const Url_w_SSH_Auth& candidate) const override;
  bool wouldSwitchFromCustomerServer(const Url_w_SSH_Auth& candidate) const override;
  ::service::ProxySettings networkSettings() const override;
  void userNetworkSettings(const ::service::ProxySettings& settings) override;
  ::service::ProxySettings cachedNetworkSettings() const override;
  void cachedNetworkSettings(const ::service::ProxySettings& settings) override;
  void sharedProxyLogin(const ::service::ProxySettings& settings) override;
  Url getGlobalUpdateAddress() const override;
  void setGlobalUpdateAdress(const Url& url) override;
  DateTime getNextUpdateCheck() const override;
  void setNextUpdateCheck(unsigned int secondsFromNow) override;
  Url getGlobalToolConfigAddress() const override;
  void setGlobalToolConfigAddress(const Url& url) override;
  // The server named by the option "gateway" (else the stored one) as its
  // https gateway; the default server when that gives no valid address.
  void presetConnectionServerAdress();

  // User, session and interface.
  std::string getLocalFileTransferTarget() const override;
  void setLocalFileTransferTarget(const std::string& folder) override;
  int getIndexOfLastViewTab() const override;
  void setIndexOfLastViewTab(int index) override;
  std::string getPortalLogin() const override;
  void setPortalLogin(const std::string& login, const std::string& password) override;
  std::string getPortalPassword() const override;
  void setUserAlias(const std::string& alias) override;
  std::string getUserAlias() const override;
  void setSupporterEmail(const std::string& email) override;
  std::string getSupporterEmail() const override;
  void setSupporterPhoneNumber(const std::string& number) override;
  std::string getSupporterPhoneNumber() const override;
  void setDefaultConnectId(const std::string& id) override;
  std::string getDefaultConnectId() const override;
  bool useAutoConnectFor(const std::string& connectId) const override;
  QByteArray getGeometry(const std::string& key) const override;
  void setGeometry(const std::string& key, const QByteArray& geometry) override;
  bool hasGeometry(const std::string& key) const override;
  bool synchronizeSessionViews() const override;
  void setSynchronizeSessionViews(bool on) override;
  bool closeSessionIfLastClientHasLeft() const override;
  void setCloseSessionIfLastClientHasLeft(bool on) override;
  std::string getSessionLogLocation() const override;
  void setSessionLogLocation(const std::string& folder) override;
  std::string getSupportJournalPath() const override;
  void setSessionComments(const SessionComments& comments) override;
  SessionComments getSessionComments() const override;
  bool areSessionStartCommentsRequested() const override;
  void requestSessionStartComments() override;
  void dontRequestSessionStartComments() override;
  bool areSessionEndCommentsRequested() const override;
  void requestSessionEndComments() override;
  void dontRequestSessionEndComments() override;
  bool areFirstGuestEnterCommentsRequested() const override;
  void requestFirstGuestEnterComments() override;
  void dontRequestFirstGuestEnterComments() override;
  void setVisibleShowArea(const hx::Region& area) override;
  hx::Region getVisibleShowArea() const override;
  bool ZUD_UsageChanges_nrv12_to_nrv15_Hint_isSuppressed() const override;
  void suppressZUD_UsageChanges_nrv12_to_nrv15_Hint(bool suppress) override;
  bool diagnosisConfigDialogRequestIsSuppressed() const override;
  void suppressDiagnosisConfigDialogRequest(bool suppress) override;
  bool loginAdvantagesHintIsSuppressed() const override;
  void suppressLoginAdvantagesHint(bool suppress) override;
  UUID saveInquiryAbstractJson(const std::string& json) override;
  std::string loadInquiryAbstractJson(const UUID& id) const override;
  void removeInquiryAbstract(const UUID& id) override;
  std::deque<UUID> inquiryAbstracts() const override;
  void setAutomaticActivateZUD(bool on) override;
  bool getAutomaticActivateZUD() const override;
  void minimizeClientModuleAtEnterSession(bool on) override;
  bool minimizeClientModuleAtEnterSession() const override;
  void minimizeRH_ModuleAtEnterSession(bool on) override;
  bool minimizeRH_ModuleAtEnterSession() const override;
  void setWorkspaceSortedColumn(int column) override;
  int getWorkspaceSortedColumn(int defaultColumn) const override;
  void sortOrder(int order) override;
  int sortOrder() const override;
  // The path a session-log folder is stored as, in USB mode: a path on the
  // application's drive begins with "%AppStartDrive%".
  static std::string modifyPathForMobileApp(const std::string& path, const std::string& applicationFolder);

  // Access to this computer and logging.
  void setPreferedCompanyAccount(const std::string& account) override;
  std::string getPreferedCompanyAccount() const override;
  void setComputerAccessPassword(const std::string& password) override;
  std::string getComputerAccessPassword() const override;
  void setEnablePasswordForSettingsDialog(bool on) override;
  bool passwordForSettingsDialogRequested() override;
  void setSettingsAccessPassword(const std::string& password) override;
  std::string getSettingsAccessPassword() const override;
  void setAllowRemoteAccess(bool allow) override;
  // False also when the remote-host settings are missing or unreadable.
  bool getAllowRemoteAccess() const override;
  void setEnableLoggingOutputInFile(bool on) override;
  bool isLoggingToFileEnabled() const override;
  // Creates the log folder with its parents when nothing is there yet:
  // writable by every user with the sticky bit (1777), so that each user's
  // processes add their files and none removes another's. Links are not
  // followed; anything already there is left as it is.
  void createLoggingFolderIfNotExists() const override;
  std::string getLoggingFileOutputPath() const override;
  void setPrintKeyForSupportRequest(bool on) override;
  bool getPrintKeyForSupportRequest() const override;
  bool matchesComputerAccessPassword(const std::string& typed) const override;
  bool matchesSettingsAccessPassword(const std::string& typed) const override;

  // Writes pending changes of every store and takes in other processes'.
  void sync() override;
  void clearUserSettings();
  void clearGlobalSettings();

  StorageMode userStorageMode() const { return mUserStorageMode; }
  StorageMode globalStorageMode() const { return mGlobalStorageMode; }
  bool hasUserStore() const { return static_cast<bool>(mUserStore); }
  bool hasRemoteHostSettings() const { return static_cast<bool>(mRemoteHostSettings); }

private:
  void fillDefaultValues();
  void checkForCustomSessionComments();
  void presetDefaultConnectId();
  void openUserStore();
  void openAllUsersStores();
  SmartPtr<ProductRole> productRole() const;
  bool isUSBMode() const;
  bool isWebMode() const;
  std::string getSessionLogPathInternal() const;
  std::string defaultSessionLogPath() const;
  // Reads proxy settings from the all-users store with the login from its
  // companion, when this account may read it.
  ::service::ProxySettings readSplitProxy(const std::string& key) const;
  // False when the all-users store refuses the write.
  bool writeSplitProxy(const std::string& key, const ::service::ProxySettings& settings, const char* what);
  // Whether the all-users store takes writes. A store this account may not
  // write (another account's, opened as the empty store that refuses every
  // write) would still keep a written value in memory and show it as stored
  // until the process ends; so a refused setter writes nothing, and one
  // error line names `what` it refused.
  bool allUsersStoreTakes(const char* what) const;
  // Writes `value` under `key` of the all-users store, or removes the key
  // for an invalid value; false, writing nothing, when the store refuses.
  bool changeAllUsers(const char* key, const QVariant& value, const char* what);
  SettingsPersister* allUsersSecrets() const;
  void onRemoteHostSettingsChanged();
  // sync() for the getters that read what other processes wrote.
  void syncStores() const;

  // Per-user keys: the default without the store.
  std::string userText(const char* key, const std::string& defaultValue) const;
  bool userBool(const char* key, bool defaultValue) const;
  int userInt(const char* key, int defaultValue) const;
  // Writes and notifies when the store exists and the value differs from
  // the current one.
  void changeUser(const char* key, const QVariant& value, bool differs);
  bool remoteBool(const char* key, bool defaultValue) const;
  std::string remoteSecret(const char* key) const;
  void changeRemote(const char* key, const QVariant& value, bool differs);

  hx::commandLineInterface* mCommandLine = nullptr;
  StorageMode mUserStorageMode = NO_STORAGE;
  StorageMode mGlobalStorageMode = NO_STORAGE;
  boost::shared_ptr<SettingsPersister> mUserStore;
  boost::shared_ptr<SettingsPersister> mAllUsersStore;
  boost::shared_ptr<SettingsPersister> mAllUsersSecrets;
  boost::shared_ptr<SettingsPersister> mSharedStore;
  SmartPtr<RemoteHostSettings> mRemoteHostSettings;
  SessionComments mSessionComments;
  Url mUpdateAddressOverride;
  CurrentOnlineState mDesiredOnlineState = OFFLINE;
  mutable bool mAllUsersSecretsMissingLogged = false;
};

}  // namespace application::dm
