#include "domainmodel/impl/private/RemoteHostSettings.h"
#include "domainmodel/impl/private/QtText.h"

#include "domainmodel/impl/private/SystemStoreFiles.h"
#include "io/SettingsPersister.h"
#include "log/FullLog.h"
#include "threading/SessionQueries.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>

namespace application::dm {
namespace {

// The names the settings library would use for a store of the application.
std::string organisation()
{
  QString name = QCoreApplication::organizationName();
  if (name.isEmpty()) name = QCoreApplication::organizationDomain();
  if (name.isEmpty()) name = QStringLiteral("Unknown Organization");
  return name.toUtf8().toStdString();
}

std::string application()
{
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? std::string("tirem") : name.toUtf8().toStdString();
}

}  // namespace

SmartPtr<RemoteHostSettings> RemoteHostSettings::createWithIPC_Support(::service::ServiceRepository&)
{
  return createWithoutIPC_Support();
}

SmartPtr<RemoteHostSettings> RemoteHostSettings::createWithoutIPC_Support()
{
  SmartPtr<RemoteHostSettings> settings(new RemoteHostSettings());
  settings->setUp();
  return settings;
}

RemoteHostSettings::RemoteHostSettings() = default;

RemoteHostSettings::~RemoteHostSettings() { disconnect_all(); }

void RemoteHostSettings::setUp()
{
  const std::string org = organisation();
  const std::string app = application();
  const std::string secrets = SystemStoreFiles::companionName(app);
  mFileName = SystemStoreFiles::file(org, app);
  // The first process opening the files makes them its own; any other reads
  // the switches it may read and writes nothing.
  if (SystemStoreFiles::claim(org, app, SystemStoreFiles::cReadableMode) == hx::NoError) {
    mStore = SystemStoreFiles::open(org, app);
    if (SystemStoreFiles::claimFile(org, secrets, SystemStoreFiles::cOwnerOnlyMode) == hx::NoError) {
      mSecrets = SystemStoreFiles::open(org, secrets);
      mWritable = true;
    }
    return;
  }
  if (SystemStoreFiles::mayReadForeign(org, app)) mStore = SystemStoreFiles::open(org, app);
  // Owner-only by design: readable here only by an account that may read
  // every file anyway.
  if (mStore && SystemStoreFiles::mayReadForeign(org, secrets)) mSecrets = SystemStoreFiles::open(org, secrets);
  HX_LOG(hx::LogWarning) << "the remote-host settings '" << mFileName << "' are "
                         << (mStore ? "read only here" : "not readable here");
}

bool RemoteHostSettings::isSecret(const std::string& key)
{
  return std::find(std::begin(cSecretKeys), std::end(cSecretKeys), key) != std::end(cSecretKeys);
}

SettingsPersister* RemoteHostSettings::storeFor(const std::string& key) const
{
  if (!isSecret(key)) return mStore.get();
  if (!mSecrets && !mSecretsMissingLogged) {
    mSecretsMissingLogged = true;
    HX_LOG(hx::LogWarning) << "the remote-host passwords cannot be read by this account";
  }
  return mSecrets.get();
}

hx::ErrorID RemoteHostSettings::writeThrough(SettingsPersister& store)
{
  store.sync();
  return store.status() == QSettings::NoError ? hx::NoError : hx::hx_CouldNotWriteFile;
}

void RemoteHostSettings::setValue(const std::string& key, const QVariant& value)
{
  bool taken = false;
  setStringValue(key, value.toString().toUtf8().toStdString(), [&taken](const std::string&) { taken = true; },
                 Failure());
  if (taken) notifyChange();
}

void RemoteHostSettings::setStringValue(const std::string& key, const std::string& value, const Success& success,
                                        const Failure& failure)
{
  SettingsPersister* store = mWritable ? storeFor(key) : nullptr;
  hx::ErrorID rc = hx::hx_AccessDenied;
  if (store) {
    store->setValue(key, QVariant(qtText(value)));
    rc = writeThrough(*store);
  }
  if (rc != hx::NoError) {
    notifyAboutFailure(rc);
    if (failure) failure(rc);
    return;
  }
  if (success) success("null");
}

bool RemoteHostSettings::hasValue(const std::string& key) const
{
  const SettingsPersister* store = storeFor(key);
  return store && store->hasValue(key);
}

std::string RemoteHostSettings::valueAsString(const std::string& key, const std::string& defaultValue) const
{
  const SettingsPersister* store = storeFor(key);
  return store ? store->valueAsString(key, defaultValue) : defaultValue;
}

bool RemoteHostSettings::valueAsBool(const std::string& key, bool defaultValue) const
{
  const SettingsPersister* store = storeFor(key);
  return store ? store->valueAsBool(key, defaultValue) : defaultValue;
}

std::string RemoteHostSettings::fileName() const { return mFileName; }

void RemoteHostSettings::clear()
{
  hx::ErrorID rc = hx::hx_AccessDenied;
  if (mWritable) {
    mStore->clear();
    mSecrets->clear();
    rc = writeThrough(*mStore);
    if (rc == hx::NoError) rc = writeThrough(*mSecrets);
  }
  if (rc != hx::NoError) notifyAboutFailure(rc);
}

void RemoteHostSettings::sync()
{
  if (mStore) mStore->sync();
  if (mSecrets) mSecrets->sync();
}

bool RemoteHostSettings::canAccessLocalMachineRegistry() { return hx::threading::isElevated(); }

void RemoteHostSettings::notifyAboutFailure(hx::ErrorID error)
{
  HX_LOG(hx::LogError) << "registry access failed due to: " << error;
}

}  // namespace application::dm
