#pragma once
// application::dm::Configuration: every setting of the client, read and
// written through one local domain object ("Configuration", "1.0") that the
// repository holds once per process. Observers subscribe to its change
// signal and read again what they need when it fires.
//
// Common rules (the implementation names every exception): a getter gives
// the stored value, or its default when nothing is stored; a setter reads the
// current value through its own getter first and does nothing when the new
// one is equal, otherwise it writes and requests one change notification,
// delivered from the thread's queue once for all changes of one piece of
// work. Nothing is read or written for a store the process does not have.
// Secrets (passwords, the computer secret, proxy logins) are only kept
// scrambled and only in files their owner alone can read.
//
// Thread rule: the main thread, like every domain object; no locks.
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/ComputerIdentity.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/values/Comment.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/ModelEnumerations.h"
#include "domainmodel/values/UUID.h"
#include "domainmodel/values/Url.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "graphic/Region.h"
#include "network/ProxySettings.h"
#include "startup/VersionInfo.h"

#include <QByteArray>

#include <deque>
#include <string>

namespace application::dm {

class InquiryAbstractValue;

class Configuration : public DomainObjectTraits<LocalObject>, public hx::delegate::CallBack {
public:
  static constexpr const char* cTypeName = "Configuration";
  static constexpr const char* cVersion = "1.0";

  ~Configuration() override;
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  void onCreationDone() override;
  // Drops every connection first.
  void onShutdownBegin() override;

  // Network, server, updates, computer identity.
  virtual ComputerIdentity getComputerIdentity() const = 0;
  virtual std::string getComputerSecret() const = 0;
  virtual void setComputerIdentity(const ComputerIdentity& identity, const std::string& secret) = 0;
  virtual std::string getLocalFileTransferTarget() const = 0;
  virtual void setLocalFileTransferTarget(const std::string& folder) = 0;
  virtual void ignoredUpdateVersion(const tirem::VersionInfo& version) = 0;
  virtual tirem::VersionInfo ignoredUpdateVersion() const = 0;
  virtual int getIndexOfLastViewTab() const = 0;
  virtual void setIndexOfLastViewTab(int index) = 0;
  virtual std::string getPortalLogin() const = 0;
  virtual void setPortalLogin(const std::string& login, const std::string& password) = 0;
  virtual std::string getPortalPassword() const = 0;
  virtual void setUserAlias(const std::string& alias) = 0;
  virtual std::string getUserAlias() const = 0;
  virtual void setSupporterEmail(const std::string& email) = 0;
  virtual std::string getSupporterEmail() const = 0;
  virtual void setSupporterPhoneNumber(const std::string& number) = 0;
  virtual std::string getSupporterPhoneNumber() const = 0;
  virtual void setDefaultConnectId(const std::string& id) = 0;
  virtual std::string getDefaultConnectId() const = 0;
  virtual bool useAutoConnectFor(const std::string& connectId) const = 0;
  virtual CurrentOnlineState getDesiredOnlineState() const = 0;
  virtual void setDesiredOnlineState(CurrentOnlineState state) = 0;
  virtual Url_w_SSH_Auth getServerAddress() const = 0;
  virtual void setServerAddress(const Url_w_SSH_Auth& address) = 0;
  virtual void setServerToDefaultAddress() = 0;
  virtual void selectWorkingServer(const Url_w_SSH_Auth& address) = 0;
  virtual bool wouldSwitchToBrevantaServer(const Url_w_SSH_Auth& candidate) const = 0;
  virtual bool wouldSwitchFromBrevantaServer(const Url_w_SSH_Auth& candidate) const = 0;
  virtual bool wouldSwitchToCustomerServer(const Url_w_SSH_Auth& candidate) const = 0;
  virtual bool wouldSwitchFromCustomerServer(const Url_w_SSH_Auth& candidate) const = 0;
  virtual ::service::ProxySettings networkSettings() const = 0;
  virtual void userNetworkSettings(const ::service::ProxySettings& settings) = 0;
  virtual ::service::ProxySettings cachedNetworkSettings() const = 0;
  virtual void cachedNetworkSettings(const ::service::ProxySettings& settings) = 0;
  virtual void sharedProxyLogin(const ::service::ProxySettings& settings) = 0;
  virtual Url getGlobalUpdateAddress() const = 0;
  virtual void setGlobalUpdateAdress(const Url& url) = 0;
  virtual DateTime getNextUpdateCheck() const = 0;
  virtual void setNextUpdateCheck(unsigned int secondsFromNow) = 0;
  virtual Url getGlobalToolConfigAddress() const = 0;
  virtual void setGlobalToolConfigAddress(const Url& url) = 0;

  // User, session and interface.
  virtual QByteArray getGeometry(const std::string& key) const = 0;
  virtual void setGeometry(const std::string& key, const QByteArray& geometry) = 0;
  virtual bool hasGeometry(const std::string& key) const = 0;
  virtual bool synchronizeSessionViews() const = 0;
  virtual void setSynchronizeSessionViews(bool on) = 0;
  virtual bool closeSessionIfLastClientHasLeft() const = 0;
  virtual void setCloseSessionIfLastClientHasLeft(bool on) = 0;
  virtual std::string getSessionLogLocation() const = 0;
  virtual void setSessionLogLocation(const std::string& folder) = 0;
  virtual std::string getSupportJournalPath() const = 0;
  virtual void setSessionComments(const SessionComments& comments) = 0;
  virtual SessionComments getSessionComments() const = 0;
  virtual bool areSessionStartCommentsRequested() const = 0;
  virtual void requestSessionStartComments() = 0;
  virtual void dontRequestSessionStartComments() = 0;
  virtual bool areSessionEndCommentsRequested() const = 0;
  virtual void requestSessionEndComments() = 0;
  virtual void dontRequestSessionEndComments() = 0;
  virtual bool areFirstGuestEnterCommentsRequested() const = 0;
  virtual void requestFirstGuestEnterComments() = 0;
  virtual void dontRequestFirstGuestEnterComments() = 0;
  virtual void setVisibleShowArea(const hx::Region& area) = 0;
  virtual hx::Region getVisibleShowArea() const = 0;
  virtual bool ZUD_UsageChanges_nrv12_to_nrv15_Hint_isSuppressed() const = 0;
  virtual void suppressZUD_UsageChanges_nrv12_to_nrv15_Hint(bool suppress) = 0;
  virtual bool diagnosisConfigDialogRequestIsSuppressed() const = 0;
  virtual void suppressDiagnosisConfigDialogRequest(bool suppress) = 0;
  virtual bool loginAdvantagesHintIsSuppressed() const = 0;
  virtual void suppressLoginAdvantagesHint(bool suppress) = 0;
  // Summaries of finished support cases not yet confirmed, as their JSON
  // texts: each save makes a new entry under a new UUID and notifies;
  // loading a UUID without entry gives the empty text; removing does not
  // notify; the list is in the store's order.
  virtual UUID saveInquiryAbstractJson(const std::string& json) = 0;
  virtual std::string loadInquiryAbstractJson(const UUID& id) const = 0;
  virtual void removeInquiryAbstract(const UUID& id) = 0;
  virtual std::deque<UUID> inquiryAbstracts() const = 0;
  // The same over the summaries themselves: saving stores the summary's
  // compact JSON text under a new UUID; loading rebuilds it, an empty
  // pointer for a missing entry or a text that is no summary's.
  UUID saveInquiryAbstract(const SmartPtr<InquiryAbstractValue>& summary);
  SmartPtr<InquiryAbstractValue> loadInquiryAbstract(const UUID& id) const;

  // Access to this computer and logging.
  virtual void setPreferedCompanyAccount(const std::string& account) = 0;
  virtual std::string getPreferedCompanyAccount() const = 0;
  virtual void setComputerAccessPassword(const std::string& password) = 0;
  virtual std::string getComputerAccessPassword() const = 0;
  virtual void setEnablePasswordForSettingsDialog(bool on) = 0;
  virtual bool passwordForSettingsDialogRequested() = 0;
  virtual void setSettingsAccessPassword(const std::string& password) = 0;
  virtual std::string getSettingsAccessPassword() const = 0;
  virtual void setAllowRemoteAccess(bool allow) = 0;
  virtual bool getAllowRemoteAccess() const = 0;
  virtual void setEnableLoggingOutputInFile(bool on) = 0;
  virtual bool isLoggingToFileEnabled() const = 0;
  virtual void createLoggingFolderIfNotExists() const = 0;
  virtual std::string getLoggingFileOutputPath() const = 0;
  virtual void setPrintKeyForSupportRequest(bool on) = 0;
  virtual bool getPrintKeyForSupportRequest() const = 0;

  // Session options and the inquiry table.
  virtual void setAutomaticActivateZUD(bool on) = 0;
  virtual bool getAutomaticActivateZUD() const = 0;
  virtual void minimizeClientModuleAtEnterSession(bool on) = 0;
  virtual bool minimizeClientModuleAtEnterSession() const = 0;
  virtual void minimizeRH_ModuleAtEnterSession(bool on) = 0;
  virtual bool minimizeRH_ModuleAtEnterSession() const = 0;
  virtual void setWorkspaceSortedColumn(int column) = 0;
  virtual int getWorkspaceSortedColumn(int defaultColumn) const = 0;
  virtual void sortOrder(int order) = 0;
  virtual int sortOrder() const = 0;

  // Writes pending changes and takes in those of other processes.
  virtual void sync() = 0;

  // Whether a typed password is the stored one. False whenever the stored
  // password cannot be read here (another account, no remote-host settings),
  // so that an unreadable password never lets anybody in.
  virtual bool matchesComputerAccessPassword(const std::string& typed) const = 0;
  virtual bool matchesSettingsAccessPassword(const std::string& typed) const = 0;
};

}  // namespace application::dm
