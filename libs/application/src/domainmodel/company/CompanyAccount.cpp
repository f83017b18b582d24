#include "domainmodel/company/CompanyAccount.h"

#include "TextConversion.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/Identity.h"
#include "domainmodel/ServerKeys.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "domainmodel/company/ToolConfig.h"
#include "domainmodel/values/SplashScreenUrlValue.h"
#include "network/CompanyProperties.h"
#include "presentation/AsJsonString.h"
#include "presentation/JsonMessage.h"
#include "service/DO_Repository.h"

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

std::string CompanyAccount::termsActiveKey()
{
  return ServerKeys::createKey(cTermsPart, "isActive");
}

std::string CompanyAccount::termsContentKey()
{
  return ServerKeys::createKey(cTermsPart, "CompressedAGB_Content");
}

std::string CompanyAccount::monitorDefaultKey()
{
  return ServerKeys::createKey(cRemoteHostPart, "TurnOffMonitor");
}

std::string CompanyAccount::localInputDefaultKey()
{
  return ServerKeys::createKey(cRemoteHostPart, "TurnOffLocalInput");
}

std::string CompanyAccount::wallpaperDefaultKey()
{
  return ServerKeys::createKey(cRemoteHostPart, "TurnOffWallpaper");
}

std::string CompanyAccount::accessPolicyDefaultKey()
{
  return ServerKeys::createKey(cRemoteHostPart, "AccessPolicy");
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
  const auto terms = getAsUncompressedValue<std::string>(termsContentKey());
  return terms ? *terms : std::string();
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

}  // namespace application::dm
