// The settings with which the computer's owner controls access to it, and
// the logging to files.
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "domainmodel/impl/private/QtText.h"

#include "Encrypt.h"
#include "domainmodel/impl/private/RemoteHostSettings.h"
#include "io/SettingsPersister.h"
#include "io/unix/PosixFiles.h"
#include "log/FullLog.h"

#include <QDir>

#include <cerrno>
#include <sys/stat.h>

namespace application::dm {
namespace {

constexpr char kPreferedCompanyAccount[] = "remotehost/preferedCompanyAccount";
constexpr char kComputerAccessPassword[] = "remotehost/computerAccessPassword";
constexpr char kSettingsPasswordRequested[] = "remotehost/settingsPasswordRequested";
constexpr char kSettingsAccessPassword[] = "remotehost/settingsAccessPassword";
constexpr char kAllowRemoteAccess[] = "remotehost/allowRemoteAccess";
constexpr char kUsePrintKey[] = "remotehost/usePrintKeyForSupportRequest";
constexpr char kEnableLog[] = "enableLog";

// Every user's processes write their log files into it; the sticky bit
// keeps each from removing or replacing another's.
constexpr mode_t kLogFolderMode = 01777;
constexpr mode_t kLogParentMode = 0755;

}  // namespace

void Configuration_w_Qt::setPreferedCompanyAccount(const std::string& account)
{
  if (account == getPreferedCompanyAccount()) return;
  if (!changeAllUsers(kPreferedCompanyAccount, QVariant(qtText(account)), "the preferred company account")) return;
  sync();
  notifyChange();
}

std::string Configuration_w_Qt::getPreferedCompanyAccount() const
{
  return mAllUsersStore->valueAsString(kPreferedCompanyAccount, "");
}

void Configuration_w_Qt::setComputerAccessPassword(const std::string& password)
{
  changeRemote(kComputerAccessPassword, QVariant(qtText(hx::encrypt(password, cAccessPasswordKey))),
               password != getComputerAccessPassword());
}

std::string Configuration_w_Qt::getComputerAccessPassword() const { return remoteSecret(kComputerAccessPassword); }

void Configuration_w_Qt::setEnablePasswordForSettingsDialog(bool on)
{
  changeRemote(kSettingsPasswordRequested, QVariant(on), on != passwordForSettingsDialogRequested());
}

bool Configuration_w_Qt::passwordForSettingsDialogRequested()
{
  syncStores();
  return remoteBool(kSettingsPasswordRequested, false);
}

void Configuration_w_Qt::setSettingsAccessPassword(const std::string& password)
{
  changeRemote(kSettingsAccessPassword, QVariant(qtText(hx::encrypt(password, cSettingsPasswordKey))),
               password != getSettingsAccessPassword());
}

std::string Configuration_w_Qt::getSettingsAccessPassword() const
{
  syncStores();
  return remoteSecret(kSettingsAccessPassword);
}

void Configuration_w_Qt::setAllowRemoteAccess(bool allow)
{
  changeRemote(kAllowRemoteAccess, QVariant(allow), allow != getAllowRemoteAccess());
}

bool Configuration_w_Qt::getAllowRemoteAccess() const
{
  syncStores();
  // What cannot be read allows nothing; only a readable store without the
  // key gives the default.
  if (!mRemoteHostSettings || !mRemoteHostSettings->isReadable()) return false;
  return mRemoteHostSettings->valueAsBool(kAllowRemoteAccess, true);
}

void Configuration_w_Qt::setPrintKeyForSupportRequest(bool on)
{
  changeRemote(kUsePrintKey, QVariant(on), on != getPrintKeyForSupportRequest());
}

bool Configuration_w_Qt::getPrintKeyForSupportRequest() const
{
  syncStores();
  return remoteBool(kUsePrintKey, false);
}

bool Configuration_w_Qt::matchesComputerAccessPassword(const std::string& typed) const
{
  return mRemoteHostSettings && mRemoteHostSettings->canReadSecrets() && typed == getComputerAccessPassword();
}

bool Configuration_w_Qt::matchesSettingsAccessPassword(const std::string& typed) const
{
  return mRemoteHostSettings && mRemoteHostSettings->canReadSecrets() && typed == getSettingsAccessPassword();
}

bool Configuration_w_Qt::isLoggingToFileEnabled() const { return mAllUsersStore->hasValue(kEnableLog); }

void Configuration_w_Qt::setEnableLoggingOutputInFile(bool on)
{
  if (on == isLoggingToFileEnabled()) return;
  if (!changeAllUsers(kEnableLog, on ? QVariant(QString::fromLatin1(cEnableLogText)) : QVariant(),
                      "the logging to files"))
    return;
  if (on) createLoggingFolderIfNotExists();
  notifyChange();
}

std::string Configuration_w_Qt::getLoggingFileOutputPath() const { return hx::FullLog::gLogDirectory; }

void Configuration_w_Qt::createLoggingFolderIfNotExists() const
{
  std::string folder = QDir::toNativeSeparators(qtText(getLoggingFileOutputPath())).toUtf8().toStdString();
  // A final separator would make the checks below follow a link.
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0 || errno != ENOENT) return;
  if (hx::io::posix::createFolders(folder, kLogParentMode) != hx::NoError) return;
  // Set on the open folder, which must be the one just made, not a link.
  hx::io::posix::claimOwnEntry(folder, true, kLogFolderMode);
}

}  // namespace application::dm
