#include "remote_process/PsAccessToken.h"

#include "middleware/ipc/IPC_ServerService.h"
// Qt last: its keyword macros would rename the signals' emit.
#include "io/SettingsPersister.h"

namespace service {

namespace {

bool usable(const std::string& uid) { return !uid.empty() && uid.find('/') == std::string::npos; }

}  // namespace

std::string PsAccessToken::keyOf(const std::string& uid) { return "remote_processes/" + uid + "/token"; }

void PsAccessToken::write(const std::string& uid, const std::string& token)
{
  if (!usable(uid)) return;
  const boost::shared_ptr<SettingsPersister> store = IPC_ServerService::ownerOnlyUserStore();
  if (!store) return;
  store->setValue(keyOf(uid), QVariant(QString::fromStdString(token)));
  store->sync();
}

std::string PsAccessToken::read(const std::string& uid)
{
  if (!usable(uid)) return std::string();
  const boost::shared_ptr<SettingsPersister> store = SettingsPersister::readUserSettingsInRegistry();
  return store ? store->valueAsString(keyOf(uid), std::string()) : std::string();
}

void PsAccessToken::remove(const std::string& uid)
{
  if (!usable(uid)) return;
  const boost::shared_ptr<SettingsPersister> store = IPC_ServerService::ownerOnlyUserStore();
  if (!store) return;
  store->remove(QString::fromStdString("remote_processes/" + uid));
  store->sync();
}

}  // namespace service
