#include "domainmodel/company/CompanyAccount.h"

#include "TextConversion.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/Identity.h"
#include "domainmodel/ServerKeys.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "domainmodel/company/ToolConfig.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/values/SplashScreenUrlValue.h"
#include "network/CompanyProperties.h"
#include "presentation/AsJsonString.h"
#include "presentation/JsonMessage.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"

#include "delegate/bind_w_args.h"
#include "threading/Post.h"

#include <QCoreApplication>
#include <QString>

#include <exception>

namespace application::dm {

namespace {
constexpr const char* cTermsPart = "CompanyAGBs";
constexpr const char* cRemoteHostPart = "RemoteHostDefault";
constexpr std::int32_t cAccessByPassword = 1;
constexpr std::int32_t cAccessBySupportPermission = 0;
}  // namespace

const char* const CompanyAccount::cDefaultTerms =
    "Mit der Zustimmung zum Online-Support erklären Sie sich mit den folgenden Support-Bedingungen "
    "einverstanden:<br><br>&lt;Geben Sie hier Ihre persönlichen Support-Bedingungen an&gt;";

const std::string& CompanyAccount::termsActiveKey()
{
  static const std::string key = ServerKeys::createKey(cTermsPart, "isActive");
  return key;
}

const std::string& CompanyAccount::termsContentKey()
{
  static const std::string key = ServerKeys::createKey(cTermsPart, "CompressedAGB_Content");
  return key;
}

const std::string& CompanyAccount::monitorDefaultKey()
{
  static const std::string key = ServerKeys::createKey(cRemoteHostPart, "TurnOffMonitor");
  return key;
}

const std::string& CompanyAccount::localInputDefaultKey()
{
  static const std::string key = ServerKeys::createKey(cRemoteHostPart, "TurnOffLocalInput");
  return key;
}

const std::string& CompanyAccount::wallpaperDefaultKey()
{
  static const std::string key = ServerKeys::createKey(cRemoteHostPart, "TurnOffWallpaper");
  return key;
}

const std::string& CompanyAccount::accessPolicyDefaultKey()
{
  static const std::string key = ServerKeys::createKey(cRemoteHostPart, "AccessPolicy");
  return key;
}

CompanyAccount::~CompanyAccount()
{
  disconnect_all();
  mSettings.reset();
}

void CompanyAccount::onCreationDone()
{
  ServerDO::onCreationDone();
  setupDefaultCompanySettings();
}

void CompanyAccount::onShutdownBegin()
{
  disconnect_all();
  ServerDO::onShutdownBegin();
}

void CompanyAccount::setupDefaultCompanySettings()
{
  if (!has(termsActiveKey())) AGBsAreActive(false);
  if (!has(termsContentKey())) {
    // The stored terms are 8-bit text: the default goes in as ISO 8859-1.
    const QString text = QCoreApplication::translate("CompanyAccount", cDefaultTerms);
    companyAGBs(text.toLatin1().toStdString());
  }
  if (!has(monitorDefaultKey())) leaveMonitorOnAtDefault();
  if (!has(localInputDefaultKey())) leaveLocalInputOnAtDefault();
  if (!has(accessPolicyDefaultKey())) accessRHByPasswordDefault();
}

bool CompanyAccount::has(const std::string& key) const
{
  // The account's own keys hold no wildcard characters, so the pattern
  // matches that one key only.
  return has_w_pattern(key);
}

std::string CompanyAccount::linkedIdentity(const char* type) const
{
  return ServerKeys::createKey(type, Identity(getIdentity()).name());
}

std::string CompanyAccount::inquiriesIdentity() const
{
  return linkedIdentity("Inquiries");
}

std::string CompanyAccount::inquiriesArchiveIdentity() const
{
  return linkedIdentity("InquiriesArchive");
}

std::string CompanyAccount::assignedComputersIdentity() const
{
  return linkedIdentity("AssignedComputers");
}

CompanyAccountNameIdentity CompanyAccount::companyAccountNameIdentity() const
{
  return CompanyAccountNameIdentity(get(cNameIdentityKey));
}

void CompanyAccount::set(const CompanyAccountNameIdentity& identity)
{
  setPersistantKey(cNameIdentityKey, static_cast<const std::string&>(identity));
}

void CompanyAccount::set(const SmartPtr<::service::CompanyProperties>& properties)
{
  if (!properties) return;
  setPersistantKey(cSupportersKey, sl::asJsonString(properties->mRegisteredSupporters));
  if (!properties->mEmail.empty()) email(properties->mEmail);
  if (!properties->mCompanyName.empty()) namedByUser(properties->mCompanyName);
}

void CompanyAccount::set(const SmartPtr<CompanyAccountSettings>& settings)
{
  if (!settings || settings == mSettings) return;
  if (mSettings) mSettings->changeSignal().disconnect(this);
  mSettings = settings;
  // Connects the relay and lets the settings object notify once, so that
  // the account's observers learn of the new settings at once.
  mSettings->onChangesNotify(this, &CompanyAccount::notifyChange);
}

bool CompanyAccount::isConnectedToServer() const
{
  return syncState() == (ALIVE_ON_SERVER | CONNECTED_TO_SERVER);
}

SmartPtr<Configuration> CompanyAccount::config() const
{
  if (!repository()) return SmartPtr<Configuration>();
  return repository()->instance<Configuration>();
}

std::string CompanyAccount::name() const
{
  return get(cNameKey);
}

void CompanyAccount::namedByUser(const std::string& name)
{
  setPersistantKey(cNameKey, name);
}

std::string CompanyAccount::email() const
{
  return get(cEmailKey);
}

void CompanyAccount::email(const std::string& email)
{
  setPersistantKey(cEmailKey, email);
}

void CompanyAccount::toolConfiguration(const std::string& tool, const SmartPtr<ToolConfig>& config)
{
  if (mSettings) mSettings->toolConfiguration(tool, config);
}

SmartPtr<ToolConfig> CompanyAccount::toolConfiguration(const std::string& tool) const
{
  return mSettings ? mSettings->toolConfiguration(tool) : SmartPtr<ToolConfig>();
}

void CompanyAccount::showTaxameter()
{
  if (mSettings) mSettings->showTaxameter();
}

void CompanyAccount::hideTaxameter()
{
  if (mSettings) mSettings->hideTaxameter();
}

bool CompanyAccount::shouldTaxameterBeShown() const
{
  return mSettings && mSettings->shouldTaxameterBeShown();
}

void CompanyAccount::generateReport()
{
  if (mSettings) mSettings->generateReport();
}

void CompanyAccount::dontGenerateReport()
{
  if (mSettings) mSettings->dontGenerateReport();
}

bool CompanyAccount::hasToGeneratedReport() const
{
  return mSettings && mSettings->hasToGeneratedReport();
}

void CompanyAccount::useSessionPassword(bool use)
{
  if (mSettings) mSettings->useSessionPassword(use);
}

bool CompanyAccount::useSessionPassword() const
{
  return mSettings && mSettings->useSessionPassword();
}

void CompanyAccount::askForSupportPermissionByGuest(bool ask)
{
  if (mSettings) mSettings->askForSupportPermissionByGuest(ask);
}

bool CompanyAccount::askForSupportPermissionByGuest() const
{
  return !mSettings || mSettings->askForSupportPermissionByGuest();
}

bool CompanyAccount::AGBsAreActive() const
{
  // "1" or "0"; an empty or unreadable value reads false.
  return hx::fromString<bool>(get(termsActiveKey()), false, false);
}

void CompanyAccount::AGBsAreActive(bool active)
{
  setPersistantKey(termsActiveKey(), hx::toString(active));
}

std::string CompanyAccount::companyAGBs() const
{
  // Every screen that shows the account asks for the terms; a read is an
  // inflate and a JSON decode of the whole text.
  const std::string& key = termsContentKey();
  const Values& values = keyValues();
  const auto found = values.find(key);
  if (found == values.end()) return std::string();
  if (!mTermsRead || found->second != mTermsValue) {
    const auto terms = getAsUncompressedValue<std::string>(key);
    mTerms = terms ? *terms : std::string();
    mTermsValue = found->second;
    mTermsRead = true;
  }
  return mTerms;
}

void CompanyAccount::companyAGBs(const std::string& terms)
{
  setPersistantKeyAsCompressedValue(termsContentKey(), terms);
}

SplashScreenUrlValue CompanyAccount::guestFinishSplashScreen() const
{
  const std::string text = get(cGuestEndScreenKey);
  if (text.empty()) return SplashScreenUrlValue();
  SplashScreenUrlValue screen;
  try {
    sl::JsonMessage message;
    message.reset(text);
    screen.deserialize(message);
  } catch (const std::exception&) {
    // A value another client wrote in another form reads as no page.
    return SplashScreenUrlValue();
  }
  return screen;
}

void CompanyAccount::guestFinishSplashScreen(const SplashScreenUrlValue& screen)
{
  sl::JsonMessage message;
  screen.serialize(message);
  setPersistantKey(cGuestEndScreenKey, message.asCompactString());
}

bool CompanyAccount::showCustomAdScreenAtClient() const
{
  return jsonFlag(cGuestEndScreenActivationKey, false);
}

void CompanyAccount::showCustomAdScreenAtClient(bool show)
{
  jsonFlag(cGuestEndScreenActivationKey, show);
}

std::string CompanyAccount::guestModulColor() const
{
  return get(cGuestColorKey, cDefaultGuestColor);
}

void CompanyAccount::guestModulColor(const std::string& color)
{
  setPersistantKey(cGuestColorKey, color);
}

std::string CompanyAccount::guestModulTextColor() const
{
  return get(cGuestTextColorKey, cDefaultGuestTextColor);
}

void CompanyAccount::guestModulTextColor(const std::string& color)
{
  setPersistantKey(cGuestTextColorKey, color);
}

bool CompanyAccount::isToTurnOffMonitorAtDefault() const
{
  return jsonFlag(monitorDefaultKey(), false);
}

void CompanyAccount::turnOffMonitorAtDefault()
{
  if (!isToTurnOffMonitorAtDefault()) jsonFlag(monitorDefaultKey(), true);
}

void CompanyAccount::leaveMonitorOnAtDefault()
{
  if (isToTurnOffMonitorAtDefault()) jsonFlag(monitorDefaultKey(), false);
}

bool CompanyAccount::isToTurnOffLocalInputAtDefault() const
{
  return jsonFlag(localInputDefaultKey(), false);
}

void CompanyAccount::turnOffLocalInputAtDefault()
{
  if (!isToTurnOffLocalInputAtDefault()) jsonFlag(localInputDefaultKey(), true);
}

void CompanyAccount::leaveLocalInputOnAtDefault()
{
  if (isToTurnOffLocalInputAtDefault()) jsonFlag(localInputDefaultKey(), false);
}

bool CompanyAccount::isToTurnWallpaperAtDefault() const
{
  return jsonFlag(wallpaperDefaultKey(), true);
}

void CompanyAccount::turnOffWallpaperAtDefault()
{
  jsonFlag(wallpaperDefaultKey(), true);
}

void CompanyAccount::leaveWallpaperOnAtDefault()
{
  jsonFlag(wallpaperDefaultKey(), false);
}

bool CompanyAccount::isRHAccessByPasswordDefault() const
{
  return jsonNumber(accessPolicyDefaultKey(), cAccessByPassword) == cAccessByPassword;
}

void CompanyAccount::accessRHByPasswordDefault()
{
  if (!isRHAccessByPasswordDefault()) jsonNumber(accessPolicyDefaultKey(), cAccessByPassword);
}

void CompanyAccount::accessRHBySupportPermissionDefault()
{
  if (isRHAccessByPasswordDefault()) jsonNumber(accessPolicyDefaultKey(), cAccessBySupportPermission);
}

ComputerIODevicesPolicy CompanyAccount::ioDevicePolicy() const
{
  std::int32_t policy = IODevicesDefault;
  if (isToTurnOffMonitorAtDefault())
    policy |= Blackscreen_noInput;
  else if (isToTurnOffLocalInputAtDefault())
    policy |= Viewable_noInput;
  if (isToTurnWallpaperAtDefault()) policy |= DisableWallpaper;
  return static_cast<ComputerIODevicesPolicy>(policy);
}

std::uint32_t CompanyAccount::sessionEndPolicy() const
{
  return static_cast<std::uint32_t>(jsonNumber(cPostSessionPolicyKey, NothingAtSessionEnd));
}

bool CompanyAccount::isRemoteHostUserIsLockedAtSessionEnd() const
{
  return sessionEndPolicy() == LockUserAtSessionEnd;
}

bool CompanyAccount::isRemoteHostUserIsLoggedOutAtSessionEnd() const
{
  return sessionEndPolicy() == LogoutUserAtSessionEnd;
}

void CompanyAccount::lockRemoteHostUserAtSessionEnd()
{
  jsonNumber(cPostSessionPolicyKey, LockUserAtSessionEnd);
}

void CompanyAccount::logoutRemoteHostUserAtSessionEnd()
{
  jsonNumber(cPostSessionPolicyKey, LogoutUserAtSessionEnd);
}

void CompanyAccount::resetSessionEndState()
{
  jsonNumber(cPostSessionPolicyKey, NothingAtSessionEnd);
}

bool CompanyAccount::getHintGuestOnSessionRecording() const
{
  return jsonFlag(cHintRecordingKey, true);
}

void CompanyAccount::setHintGuestOnSessionRecording(bool hint)
{
  jsonFlag(cHintRecordingKey, hint);
}

bool CompanyAccount::isAutomaticRecordingStart() const
{
  return jsonFlag(cAutomaticRecordingKey, false);
}

void CompanyAccount::setSessionRecordingStartAutomatically(bool automatic)
{
  jsonFlag(cAutomaticRecordingKey, automatic);
}

std::string CompanyAccount::forcedMinVersion() const
{
  return get(cForcedMinVersionKey);
}

void CompanyAccount::forcedMinVersion(const std::string& version)
{
  setPersistantKey(cForcedMinVersionKey, version);
}

bool CompanyAccount::jsonFlag(const std::string& key, bool fallback) const
{
  bool value = fallback;
  getAsValue(value, key);
  return value;
}

void CompanyAccount::jsonFlag(const std::string& key, bool value)
{
  setPersistantKey(key, sl::asJsonString(value));
}

std::int32_t CompanyAccount::jsonNumber(const std::string& key, std::int32_t fallback) const
{
  std::int32_t value = fallback;
  getAsValue(value, key);
  return value;
}

void CompanyAccount::jsonNumber(const std::string& key, std::int32_t value)
{
  setPersistantKey(key, sl::asJsonString(value));
}

// ---- supporters -------------------------------------------------------------

CompanyAccount::SupporterDescriptions CompanyAccount::registeredSupporters() const
{
  SupporterDescriptions list;
  // Another client may have written anything: what does not read as a
  // description is left out.
  getAsValue(list, cSupportersKey);
  SupporterDescriptions present;
  for (const auto& description : list)
    if (description) present.push_back(description);
  return present;
}

bool CompanyAccount::isRegistered(const Supporter& supporter, const SupporterDescriptions& list)
{
  const std::string account = supporter.accountName();
  const std::string email = supporter.email();
  for (const auto& description : list)
    if (description && (description->mAccountName == account || description->mAccountName == email)) return true;
  return false;
}

std::string CompanyAccount::displayNameOfRegisteredSupporter(const std::string& accountName) const
{
  for (const auto& description : registeredSupporters())
    if (description->mAccountName == accountName) return description->mDisplayName;
  return std::string();
}

std::deque<Identity> CompanyAccount::availableSupporterIdentities() const
{
  std::deque<Identity> identities;
  for (const std::string& key : get()) {
    const std::deque<std::string> parts = ServerKeys::splitKey(key);
    if (!parts.empty() && parts.front() == cAvailableSupporterPart) identities.emplace_back(get(key));
  }
  return identities;
}

void CompanyAccount::knownSupporters(const KnownSupportersResult& result) const
{
  const SupporterDescriptions registered = registeredSupporters();
  service::DistributedDO_Repository* distributed = repository() ? repository()->distributedDO_Repo() : nullptr;
  const std::deque<Identity> available = availableSupporterIdentities();
  if (!distributed || available.empty()) {
    // Still later, as with a search: callers never see their result
    // inside the call.
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
        boost::function<void()>([result, registered] { result(registered); }))));
    return;
  }
  distributed->find(available, [result, registered](const SmartPtr<service::DistributedDO_Repository::ObjectList>& found) {
    SupporterDescriptions known = registered;
    if (found) {
      for (const SmartPtr<DomainObject>& object : *found) {
        const SmartPtr<Supporter> supporter = checkedCast<Supporter>(object);
        if (!supporter || isRegistered(*supporter, known)) continue;
        known.push_back(SmartPtr<::service::SupporterDescriptionValue>(new ::service::SupporterDescriptionValue(
            supporter->displayName(), supporter->accountName(), supporter->phone(),
            static_cast<::service::SupporterRole>(supporter->supporterRole()))));
      }
    }
    result(known);
  });
}

std::string CompanyAccount::availableSupporterKey(const Supporter& supporter)
{
  return ServerKeys::createKey(cAvailableSupporterPart, supporter.userIdentity());
}

void CompanyAccount::addAvailableSupporter(Supporter& supporter)
{
  setExpiringKey(availableSupporterKey(supporter), SmartPtr<DistributedDO_Base>(&supporter));
}

void CompanyAccount::removedAvailableSupporter(const Supporter& supporter)
{
  eraseKey(availableSupporterKey(supporter));
}

// ---- roles and documentation settings ---------------------------------------

namespace {
bool hasRole(const Supporter& supporter, ::service::SupporterRole role)
{
  return (static_cast<std::uint32_t>(supporter.supporterRole()) & role) != 0;
}
}  // namespace

bool CompanyAccount::isLocalAdmin(const Supporter& supporter)
{
  return hasRole(supporter, ::service::localAdmin);
}

bool CompanyAccount::isSupporterAdmin(const Supporter& supporter)
{
  return hasRole(supporter, ::service::supporterAdmin);
}

bool CompanyAccount::isAllowedToSetSettingsForTeam(const Supporter& supporter) const
{
  if (isSupporterAdmin(supporter)) return true;
  if (!hasRole(supporter, ::service::supporter)) return false;
  if (isLocalAdmin(supporter)) return true;
  return !documentationSettingsAreSetToLocked();
}

bool CompanyAccount::documentationSettingsAreSetToLocked() const
{
  return jsonFlag(cDocumentationLockedKey, false);
}

bool CompanyAccount::documentationSettingsLockedForSupporter(const Supporter& supporter) const
{
  if (isLocalAdmin(supporter) || isSupporterAdmin(supporter)) return false;
  return documentationSettingsAreSetToLocked();
}

void CompanyAccount::lockDocumentationSettingsForSupporter(const Supporter& supporter)
{
  if (isSupporterAdmin(supporter)) jsonFlag(cDocumentationLockedKey, true);
}

void CompanyAccount::unlockDocumentationSettingsForSupporter(const Supporter& supporter)
{
  if (isSupporterAdmin(supporter)) jsonFlag(cDocumentationLockedKey, false);
}

// The three comment families differ only in their key and the local
// configuration's operations.
bool CompanyAccount::commentsRequested(const char* key, bool (Configuration::*read)() const,
                                       const Supporter& supporter) const
{
  if (isLocalAdmin(supporter)) {
    const SmartPtr<Configuration> local = config();
    return local && ((*local).*read)();
  }
  return jsonFlag(key, false);
}

void CompanyAccount::requestComments(const char* key, void (Configuration::*writeLocal)(), bool request,
                                     const Supporter& supporter)
{
  if (isAllowedToSetSettingsForTeam(supporter)) return jsonFlag(key, request);
  if (const SmartPtr<Configuration> local = config()) ((*local).*writeLocal)();
}

bool CompanyAccount::areSessionStartCommentsRequested(const Supporter& supporter) const
{
  return commentsRequested(cSessionStartCommentKey, &Configuration::areSessionStartCommentsRequested, supporter);
}

void CompanyAccount::requestSessionStartComments(const Supporter& supporter)
{
  requestComments(cSessionStartCommentKey, &Configuration::requestSessionStartComments, true, supporter);
}

void CompanyAccount::dontRequestSessionStartComments(const Supporter& supporter)
{
  requestComments(cSessionStartCommentKey, &Configuration::dontRequestSessionStartComments, false, supporter);
}

bool CompanyAccount::areSessionEndCommentsRequested(const Supporter& supporter) const
{
  return commentsRequested(cSessionFinishCommentKey, &Configuration::areSessionEndCommentsRequested, supporter);
}

void CompanyAccount::requestSessionEndComments(const Supporter& supporter)
{
  requestComments(cSessionFinishCommentKey, &Configuration::requestSessionEndComments, true, supporter);
}

void CompanyAccount::dontRequestSessionEndComments(const Supporter& supporter)
{
  requestComments(cSessionFinishCommentKey, &Configuration::dontRequestSessionEndComments, false, supporter);
}

bool CompanyAccount::areFirstGuestEnterCommentsRequested(const Supporter& supporter) const
{
  return commentsRequested(cFirstClientEnterCommentKey, &Configuration::areFirstGuestEnterCommentsRequested, supporter);
}

void CompanyAccount::requestFirstGuestEnterComments(const Supporter& supporter)
{
  requestComments(cFirstClientEnterCommentKey, &Configuration::requestFirstGuestEnterComments, true, supporter);
}

void CompanyAccount::dontRequestFirstGuestEnterComments(const Supporter& supporter)
{
  requestComments(cFirstClientEnterCommentKey, &Configuration::dontRequestFirstGuestEnterComments, false, supporter);
}

std::string CompanyAccount::sessionLogPathForSupporter(const Supporter& supporter) const
{
  const SmartPtr<Configuration> local = config();
  const std::string localPath = local ? local->getSessionLogLocation() : std::string();
  if (isLocalAdmin(supporter) || !documentationSettingsAreSetToLocked()) return localPath;
  return get(cSessionLogPathKey, localPath);
}

void CompanyAccount::setSessionlogPath(const std::string& path, const Supporter& supporter)
{
  if (isSupporterAdmin(supporter) && documentationSettingsAreSetToLocked())
    return setPersistantKey(cSessionLogPathKey, path);
  if (const SmartPtr<Configuration> local = config()) local->setSessionLogLocation(path);
}

}  // namespace application::dm
