#include "io/SettingsPersister.h"

#include "io/Path.h"
#include "io/unix/Folders.h"
#include "io/unix/PosixFiles.h"
#include "log/FullLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <boost/make_shared.hpp>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const char kAutoStartOrganisation[] = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kSharedOrganisation[] = "norvale Software (tirem)";
const char kSharedApplication[] = "SharedConfig";
const char kAllUsersOrganisation[] = "norvale software ag";
const char kSystemFolder[] = "/Users/Shared";
// /dev/null is no folder, so nothing below it can ever be created: a store
// kept there reads empty and every attempt to write it fails.
const char kNowhere[] = "/dev/null/";

constexpr mode_t kSharedFileMode = 0644;
constexpr mode_t kSharedFolderMode = 0755;

QString text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The organisation the application object named (its domain when it named
// none), as the settings library takes it for stores without names.
QString applicationOrganisation()
{
  const QString name = QCoreApplication::organizationName();
  return name.isEmpty() ? QCoreApplication::organizationDomain() : name;
}

QString userConfigFolder()
{
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!config.isEmpty() && QDir::isAbsolutePath(config)) return config;
  return QDir::homePath() + QStringLiteral("/.config");
}

// Points the library's store folders at this process's environment before a
// store is opened; the library would otherwise keep the folders it found at
// its first use. Returns the format unchanged, for use in initialiser lists.
QSettings::Format withStoreFolders(QSettings::Format format)
{
  const QString user = userConfigFolder();
  const QString system = QFile::decodeName(hx::platform::resolveFolder(kSystemFolder).c_str());
  for (const QSettings::Format f : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(f, QSettings::UserScope, user);
    QSettings::setPath(f, QSettings::SystemScope, system);
  }
  return format;
}

}  // namespace

SettingsPersister::SettingsPersister(Format format, Scope scope, const std::string& organisation,
                                     const std::string& application)
  : QSettings(withStoreFolders(format), scope, text(organisation), text(application), nullptr)
{
}

SettingsPersister::SettingsPersister(Format format, Scope scope)
  : QSettings(withStoreFolders(format), scope, applicationOrganisation(), QCoreApplication::applicationName(), nullptr)
{
}

SettingsPersister::SettingsPersister(const std::string& organisation, const std::string& application)
  : QSettings(withStoreFolders(NativeFormat), UserScope, text(organisation), text(application), nullptr)
{
}

SettingsPersister::SettingsPersister(const std::string& organisation)
  : QSettings(withStoreFolders(NativeFormat), UserScope, text(organisation), QString(), nullptr)
{
}

SettingsPersister::SettingsPersister(const QString& fileName, Format format) : QSettings(fileName, format, nullptr) {}

SettingsPersister::~SettingsPersister() = default;

SettingsPersister::Group::Group(const boost::shared_ptr<SettingsPersister>& store, const std::string& name)
  : mStore(store)
{
  mStore->beginGroup(text(name));
}

SettingsPersister::Group::~Group() { mStore->endGroup(); }

boost::shared_ptr<SettingsPersister> SettingsPersister::createWithinAutoStart()
{
  return boost::shared_ptr<SettingsPersister>(
      new SettingsPersister(QString::fromLatin1(kNowhere) + QString::fromLatin1(kAutoStartOrganisation), IniFormat));
}

boost::shared_ptr<SettingsPersister> SettingsPersister::createWithinNorvaleShared()
{
  return boost::make_shared<SettingsPersister>(NativeFormat, UserScope, kSharedOrganisation, kSharedApplication);
}

boost::shared_ptr<SettingsPersister> SettingsPersister::createUserSettingsBesideApp(const std::string&)
{
  return boost::make_shared<SettingsPersister>(IniFormat, UserScope);
}

boost::shared_ptr<SettingsPersister> SettingsPersister::createUserSettingsInRegistry()
{
  return boost::make_shared<SettingsPersister>(IniFormat, UserScope);
}

std::string SettingsPersister::userSettingsInRegistryFile()
{
  return QFile::encodeName(QDir::cleanPath(userConfigFolder() + QLatin1Char('/') + applicationOrganisation() +
                                           QLatin1Char('/') + QCoreApplication::applicationName() +
                                           QStringLiteral(".ini")))
      .toStdString();
}

boost::shared_ptr<SettingsPersister> SettingsPersister::readUserSettingsInRegistry()
{
  // O_NONBLOCK: a FIFO planted under the name must not block the open.
  const int fd = ::open(userSettingsInRegistryFile().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return createUserSettingsInRegistry();
  // The library stats and reads the file by this name, which leads to the
  // opened file whatever is put under the store's name meanwhile. Opening
  // the store reads it, so the descriptor is done with afterwards.
  const boost::shared_ptr<SettingsPersister> store(
      new SettingsPersister(QStringLiteral("/proc/self/fd/%1").arg(fd), IniFormat));
  ::close(fd);
  return store;
}

boost::shared_ptr<SettingsPersister> SettingsPersister::createAllUserSettings(const std::string& application)
{
  // The file name is the one the settings library gives a system-scope INI
  // store of these names, formed here because the library reads a store's
  // file as soon as it opens it, and this one must be checked first.
  const std::string folder = hx::platform::resolveFolder(kSystemFolder) + "/" + kAllUsersOrganisation;
  const std::string file = folder + "/" + application + ".ini";
  // Privileged processes trust what the store says, so it is used only when
  // the folder and the file are this user's own, no link leads to them, and
  // nobody else may change them. The file is made exclusively, with its
  // rights set on the new descriptor.
  hx::ErrorID rc = hx::io::CreatePath(folder, false);
  if (rc == hx::NoError) rc = hx::io::posix::claimOwnEntry(folder, true, kSharedFolderMode);
  if (rc == hx::NoError) rc = hx::io::posix::claimOwnEntry(file, false, kSharedFileMode);
  if (rc != hx::NoError) {
    HX_LOG(hx::LogError) << "the all-users settings store '" << file << "' is not used: " << rc;
    // A store that reads empty and fails every write, as one whose file
    // cannot be written.
    return boost::shared_ptr<SettingsPersister>(new SettingsPersister(
        QString::fromLatin1(kNowhere) + text(std::string(kAllUsersOrganisation) + "/" + application + ".ini"),
        IniFormat));
  }
  return boost::shared_ptr<SettingsPersister>(new SettingsPersister(QFile::decodeName(file.c_str()), IniFormat));
}

boost::shared_ptr<SettingsPersister> SettingsPersister::readAllUserSettings(const std::string& application)
{
  const std::string file =
      hx::platform::resolveFolder(kSystemFolder) + "/" + kAllUsersOrganisation + "/" + application + ".ini";
  const auto nowhere = [&] {
    return boost::shared_ptr<SettingsPersister>(new SettingsPersister(
        QString::fromLatin1(kNowhere) + text(std::string(kAllUsersOrganisation) + "/" + application + ".ini"),
        IniFormat));
  };
  // O_NONBLOCK: a FIFO planted under the name must not block the open.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nowhere();
  struct stat st {};
  std::string contents;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) contents.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!S_ISREG(st.st_mode)) return nowhere();
  // A name the library has never seen, so it reads the copy; opening the
  // store reads it, so the copy is done with afterwards.
  QByteArray copyName = QFile::encodeName(QDir::tempPath() + QStringLiteral("/norvale-store-read-XXXXXX"));
  const int copy = ::mkstemp(copyName.data());
  if (copy < 0) return nowhere();
  bool written = true;
  for (std::size_t at = 0; written && at < contents.size();) {
    const ssize_t n = ::write(copy, contents.data() + at, contents.size() - at);
    written = n > 0;
    if (written) at += static_cast<std::size_t>(n);
  }
  ::close(copy);
  const boost::shared_ptr<SettingsPersister> store(
      written ? new SettingsPersister(QFile::decodeName(copyName), IniFormat) : nullptr);
  ::unlink(copyName.constData());
  return store ? store : nowhere();
}

boost::shared_ptr<SettingsPersister> SettingsPersister::createSystemSettings()
{
  return boost::make_shared<SettingsPersister>(IniFormat, SystemScope);
}

boost::shared_ptr<SettingsPersister> SettingsPersister::createOnFile(const std::string& file)
{
  return boost::shared_ptr<SettingsPersister>(new SettingsPersister(QFile::decodeName(file.c_str()), IniFormat));
}

namespace {

// What a lookup gives for a missing key, so that one lookup tells a missing
// key from a stored one (whose value may itself be invalid or empty). Too
// big to be kept inside a QVariant, it is shared by the copies of its
// variant: the lookup's result is that very copy only when the key is
// missing, whatever type a stored value was read as.
struct MissingKey {
  char unused[64];
};

}  // namespace

bool SettingsPersister::storedValue(const std::string& key, QVariant& value) const
{
  static const QVariant missing = QVariant::fromValue(MissingKey{});
  value = QSettings::value(text(key), missing);
  return value.metaType() != missing.metaType() || value.constData() != missing.constData();
}

bool SettingsPersister::hasValue(const std::string& key) const { return contains(text(key)); }

std::string SettingsPersister::valueAsString(const std::string& key, const std::string& defaultValue) const
{
  QVariant v;
  return storedValue(key, v) ? v.toString().toUtf8().toStdString() : defaultValue;
}

int SettingsPersister::valueAsInt(const std::string& key, int defaultValue) const
{
  QVariant v;
  return storedValue(key, v) ? v.toInt() : defaultValue;
}

unsigned int SettingsPersister::valueAsUInt(const std::string& key, unsigned int defaultValue) const
{
  QVariant v;
  return storedValue(key, v) ? v.toUInt() : defaultValue;
}

bool SettingsPersister::valueAsBool(const std::string& key, bool defaultValue) const
{
  QVariant v;
  return storedValue(key, v) ? v.toBool() : defaultValue;
}

void SettingsPersister::setValue(const std::string& key, const QVariant& value) { QSettings::setValue(text(key), value); }
