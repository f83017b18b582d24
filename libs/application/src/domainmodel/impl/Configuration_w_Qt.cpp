#include "domainmodel/impl/Configuration_w_Qt.h"
#include "domainmodel/impl/private/QtText.h"

#include "command_line/OptionQueries.h"
#include "command_line/cLArgInteger.h"
#include "command_line/cLArgString.h"
#include "Encrypt.h"
#include "command_line/commandLineInterface.h"
#include "domainmodel/impl/private/RemoteHostSettings.h"
#include "domainmodel/impl/private/SystemStoreFiles.h"
#include "domainmodel/product/ProductRole.h"
#include "io/SettingsPersister.h"
#include "io/unix/Folders.h"
#include "io/unix/PosixFiles.h"
#include "log/FullLog.h"
#include "service/DO_Repository.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace application::dm {
namespace {

constexpr char kAllUsersOrganisation[] = "norvale software ag";
constexpr char kAllUsersApplication[] = "tirem";
constexpr char kConnectTo[] = "connectTo";
constexpr char kCustomComment[] = "CustomSessionComment";
constexpr int kCustomCommentCount = 10;
constexpr mode_t kUserFolderMode = 0700;

const hx::commandLineArgument* argumentAt(const hx::CL_CLUSTER& option, std::size_t i)
{
  return i < option.values.size() ? option.values[i].get() : nullptr;
}

int intArgument(const hx::CL_CLUSTER& option, std::size_t i)
{
  const hx::commandLineArgument* a = argumentAt(option, i);
  return a ? static_cast<int>(a->intValue) : 0;
}

std::string textArgument(const hx::CL_CLUSTER& option, std::size_t i)
{
  const hx::commandLineArgument* a = argumentAt(option, i);
  return a ? a->text : std::string();
}

}  // namespace

Configuration_w_Qt::Configuration_w_Qt()
{
  // System-scope INI stores lie under the program's "/Users/Shared"; the
  // stores set the folder again whenever one is opened.
  QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope,
                     QFile::decodeName(hx::platform::resolveFolder("/Users/Shared").c_str()));
}

Configuration_w_Qt::~Configuration_w_Qt()
{
  disconnect_all();
  DomainObjectTraits<LocalObject>::onShutdownBegin();
}

void Configuration_w_Qt::set(hx::commandLineInterface* commandLine)
{
  mCommandLine = commandLine;
  if (!mCommandLine) return;
  for (int i = 0; i < kCustomCommentCount; ++i)
    mCommandLine->addArgument(kCustomComment + std::to_string(i), "", hx::CL_KEEP_LAST, hx::cLArgInteger(),
                              hx::cLArgString(), hx::cLArgString(), hx::cLArgString(), hx::cLArgInteger(),
                              hx::cLArgInteger(0));
  if (hx::hasOptionString(*mCommandLine, "updateInfo"))
    mUpdateAddressOverride = Url(sl::Url(hx::getFirstOptionString(*mCommandLine, "updateInfo", "")));
}

void Configuration_w_Qt::set(const UserStorage& storage) { mUserStorageMode = storage.mode(); }

void Configuration_w_Qt::set(const GlobalStorage& storage) { mGlobalStorageMode = storage.mode(); }

void Configuration_w_Qt::onCreationDone()
{
  Configuration::onCreationDone();
  openUserStore();
  mSharedStore = SettingsPersister::createWithinNorvaleShared();
  SmartPtr<ProductRole> role = repository() ? repository()->findLocal<ProductRole>() : SmartPtr<ProductRole>();
  if (role && (role->role() == tirem::guest || role->role() == tirem::remoteHost))
    mRemoteHostSettings = RemoteHostSettings::createWithIPC_Support(*serviceRepository());
  else if (role && role->role() == tirem::remoteHostSetup)
    mRemoteHostSettings = RemoteHostSettings::createWithoutIPC_Support();
  // Connecting announces the current state once.
  if (mRemoteHostSettings)
    mRemoteHostSettings->onChangesNotify(this, &Configuration_w_Qt::onRemoteHostSettingsChanged);
  openAllUsersStores();
  fillDefaultValues();
  presetDefaultConnectId();
}

void Configuration_w_Qt::onShutdownBegin()
{
  disconnect_all();
  Configuration::onShutdownBegin();
}

void Configuration_w_Qt::onRemoteHostSettingsChanged() { notifyChange(); }

void Configuration_w_Qt::openUserStore()
{
  if (mUserStorageMode == NO_STORAGE) return;
  // The store holds the portal password and the proxy login: its owner alone
  // may read it, from its first byte on.
  const std::string file = SettingsPersister::userSettingsInRegistryFile();
  hx::ErrorID rc = hx::io::posix::createFolders(QFileInfo(QFile::decodeName(file.c_str())).path().toStdString(),
                                                kUserFolderMode);
  if (rc == hx::NoError) rc = hx::io::posix::claimOwnEntry(file, false, SystemStoreFiles::cOwnerOnlyMode);
  if (rc != hx::NoError) {
    HX_LOG(hx::LogError) << "the per-user settings '" << file << "' are not used: " << rc;
    return;
  }
  if (mUserStorageMode == STORAGE_IN_REGISTRY)
    mUserStore = SettingsPersister::createUserSettingsInRegistry();
  else
    mUserStore = SettingsPersister::createUserSettingsBesideApp(
        mCommandLine ? hx::getFirstOptionString(*mCommandLine, "sharedPropertyDir", "") : std::string());
}

void Configuration_w_Qt::openAllUsersStores()
{
  mAllUsersStore = SettingsPersister::createAllUserSettings(kAllUsersApplication);
  const std::string secrets = SystemStoreFiles::companionName(kAllUsersApplication);
  // The store's folder is this account's own when the store could be used.
  if (mAllUsersStore->status() == QSettings::NoError &&
      QFileInfo(mAllUsersStore->fileName()).absolutePath() ==
          QFile::decodeName(SystemStoreFiles::folder(kAllUsersOrganisation).c_str()) &&
      SystemStoreFiles::claimFile(kAllUsersOrganisation, secrets, SystemStoreFiles::cOwnerOnlyMode) == hx::NoError)
    mAllUsersSecrets = SystemStoreFiles::open(kAllUsersOrganisation, secrets);
}

SettingsPersister* Configuration_w_Qt::allUsersSecrets() const
{
  if (!mAllUsersSecrets && !mAllUsersSecretsMissingLogged) {
    mAllUsersSecretsMissingLogged = true;
    HX_LOG(hx::LogWarning) << "the computer's secrets cannot be read by this account";
  }
  return mAllUsersSecrets.get();
}

void Configuration_w_Qt::fillDefaultValues()
{
  for (const Comment& comment : {Comment::createDefaultSessionStartComment(), Comment::createDefaultFirstGuestComment(),
                                 Comment::createDefaultSessionEndComment()})
    mSessionComments[comment.id] = comment;
  checkForCustomSessionComments();
}

void Configuration_w_Qt::checkForCustomSessionComments()
{
  if (!mCommandLine) return;
  for (int i = 0; i < kCustomCommentCount; ++i) {
    const hx::CL_CLUSTER* option = mCommandLine->getArgumentList(kCustomComment + std::to_string(i), 0);
    if (!option) continue;
    Comment comment(i, textArgument(*option, 2));
    comment.timing = intArgument(*option, 0);
    comment.name = textArgument(*option, 1);
    comment.presetValue = textArgument(*option, 3);
    comment.kind = intArgument(*option, 4);
    comment.reserved = intArgument(*option, 5);
    mSessionComments[i] = comment;
  }
}

void Configuration_w_Qt::presetDefaultConnectId()
{
  std::string id = mSharedStore->valueAsString(kConnectTo, "");
  if (mCommandLine) {
    if (hx::hasOptionString(*mCommandLine, kConnectTo)) id = hx::getFirstOptionString(*mCommandLine, kConnectTo, "");
    if (hx::hasOptionString(*mCommandLine, "SessionId")) id = hx::getFirstOptionString(*mCommandLine, "SessionId", "");
    id = hx::getIDFromBundleName(*mCommandLine, "connectToIdFromBundleName", id);
  }
  // Written back at every start, so the next one finds it.
  setDefaultConnectId(id);
}

SmartPtr<ProductRole> Configuration_w_Qt::productRole() const
{
  return repository() ? repository()->instance<ProductRole>() : SmartPtr<ProductRole>();
}

bool Configuration_w_Qt::isUSBMode() const
{
  const SmartPtr<ProductRole> role = productRole();
  return role && role->isUSBMode();
}

bool Configuration_w_Qt::isWebMode() const
{
  const SmartPtr<ProductRole> role = productRole();
  return role && role->isWebMode();
}

void Configuration_w_Qt::sync() { syncStores(); }

void Configuration_w_Qt::syncStores() const
{
  for (const auto& store : {mUserStore, mAllUsersStore, mAllUsersSecrets, mSharedStore})
    if (store) store->sync();
  // The switches other accounts' processes change are read here too.
  if (mRemoteHostSettings) mRemoteHostSettings->sync();
}

void Configuration_w_Qt::clearUserSettings()
{
  if (mUserStore) mUserStore->clear();
}

void Configuration_w_Qt::clearGlobalSettings()
{
  if (mRemoteHostSettings) mRemoteHostSettings->clear();
  mAllUsersStore->clear();
  if (mAllUsersSecrets) mAllUsersSecrets->clear();
}

std::string Configuration_w_Qt::userText(const char* key, const std::string& defaultValue) const
{
  return mUserStore ? mUserStore->valueAsString(key, defaultValue) : defaultValue;
}

bool Configuration_w_Qt::userBool(const char* key, bool defaultValue) const
{
  return mUserStore ? mUserStore->valueAsBool(key, defaultValue) : defaultValue;
}

int Configuration_w_Qt::userInt(const char* key, int defaultValue) const
{
  return mUserStore ? mUserStore->valueAsInt(key, defaultValue) : defaultValue;
}

void Configuration_w_Qt::changeUser(const char* key, const QVariant& value, bool differs)
{
  if (!mUserStore || !differs) return;
  mUserStore->setValue(std::string(key), value);
  notifyChange();
}

bool Configuration_w_Qt::remoteBool(const char* key, bool defaultValue) const
{
  return mRemoteHostSettings ? mRemoteHostSettings->valueAsBool(key, defaultValue) : defaultValue;
}

std::string Configuration_w_Qt::remoteSecret(const char* key) const
{
  return mRemoteHostSettings ? hx::decrypt(mRemoteHostSettings->valueAsString(key, "")) : std::string();
}

bool Configuration_w_Qt::allUsersStoreTakes(const char* what) const
{
  if (mAllUsersStore->isWritable()) return true;
  HX_LOG(hx::LogError) << "the all-users settings store '" << mAllUsersStore->fileName().toUtf8().constData()
                       << "' refused " << what << ": " << hx::hx_AccessDenied;
  return false;
}

bool Configuration_w_Qt::changeAllUsers(const char* key, const QVariant& value, const char* what)
{
  if (!allUsersStoreTakes(what)) return false;
  if (value.isValid())
    mAllUsersStore->setValue(std::string(key), value);
  else
    mAllUsersStore->remove(QLatin1String(key));
  return true;
}

void Configuration_w_Qt::changeRemote(const char* key, const QVariant& value, bool differs)
{
  if (!mRemoteHostSettings || !differs) return;
  mRemoteHostSettings->setValue(std::string(key), value);
  notifyChange();
}

}  // namespace application::dm
