#include "remote_process/PsInfo.h"

#include "TextConversion.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "presentation/SerializationContext.h"
#include "remote_process/PsInfoNotifier.h"
#include "remote_process/unix/ProcessImage.h"
// Qt last: its keyword macros would rename the signals' emit.
#include "io/SettingsPersister.h"

#include <unistd.h>

#include <exception>

namespace service {

namespace {

std::string stringOf(const sl::Url& url) { return url.getServer().empty() && url.getPort().empty() ? std::string() : url.toString(); }

}  // namespace

PsInfo PsInfo::create(const std::string& id)
{
  PsInfo info;
  info.mId = id;
  return info;
}

PsInfo PsInfo::create(const std::string& id, std::int64_t pid, const std::string& path, const std::string& host,
                      const sl::Url& localUrl, PsFinishMode finish, const std::string& creator, const Custom& custom)
{
  PsInfo info = create(id);
  info.mPid = pid;
  info.mPath = path;
  info.mHost = host;
  info.mLocalUrl = localUrl;
  info.mFinish = finish;
  info.mCreator = creator;
  info.mCustom = custom;
  return info;
}

PsInfo PsInfo::createFrom(const Settings& settings, const std::string& id)
{
  PsInfo info;
  info.read(settings, id);
  return info;
}

void PsInfo::read(const Settings& settings, const std::string& id)
{
  mId = id;
  read(settings);
}

void PsInfo::read(const Settings& settings)
{
  if (!settings) return;
  mPid = static_cast<std::int64_t>(settings->valueAsUInt(entryPath("pid"), 0));
  mCreator = settings->valueAsString(entryPath("creator"), std::string());
  if (settings->hasValue(entryPath("custom"))) {
    const std::string xml = settings->valueAsString(entryPath("custom"), std::string());
    Custom parsed;
    try {
      sl::asNative(parsed, xml.c_str(), nullptr, 0, {});
    } catch (const std::exception& error) {
      HX_LOG(hx::LogError) << "record " << mId << ": custom pairs not readable: " << error.what();
      parsed.clear();
    }
    mCustom = parsed;
  }
  mPath = settings->valueAsString(entryPath("path"), std::string());
  mHost = settings->valueAsString(entryPath("host"), std::string());
  mFinish = hx::fromString<PsFinishMode>(settings->valueAsString(entryPath("finish"), std::string()), ByRequest,
                                         ByRequest);
  const std::string url = settings->valueAsString(entryPath("local_url"), std::string());
  mLocalUrl = url.empty() ? sl::Url() : sl::Url(url);
}

void PsInfo::write(const Settings& settings) const
{
  if (!settings) return;
  sl::Url withoutCredentials = mLocalUrl;
  withoutCredentials.setLogin(std::string());
  withoutCredentials.setPassphrase(std::string());
  settings->setValue(entryPath("pid"), QVariant(static_cast<quint32>(static_cast<std::uint64_t>(mPid) & 0xFFFFFFFFu)));
  settings->setValue(entryPath("creator"), QVariant(QString::fromStdString(mCreator)));
  settings->setValue(entryPath("custom"), QVariant(QString::fromStdString(sl::asXmlString(mCustom))));
  settings->setValue(entryPath("path"), QVariant(QString::fromStdString(mPath)));
  settings->setValue(entryPath("host"), QVariant(QString::fromStdString(mHost)));
  settings->setValue(entryPath("finish"), QVariant(QString::fromStdString(hx::toString(mFinish))));
  settings->setValue(entryPath("local_url"), QVariant(QString::fromStdString(stringOf(withoutCredentials))));
  settings->sync();
}

void PsInfo::remove(const Settings& settings) const
{
  if (!settings || mId.empty()) return;
  SettingsPersister::Group open(settings, std::string(cGroup) + "/" + mId);
  settings->remove(QString());
  settings->sync();
}

void PsInfo::writeAndNotify(const Settings& settings, const Notifier& notifier) const
{
  write(settings);
  if (notifier) notifier->notifySessionWide();
}

void PsInfo::removeAndNotify(const Settings& settings, const Notifier& notifier) const
{
  remove(settings);
  if (notifier) notifier->notifySessionWide();
}

std::set<PsInfo> PsInfo::findPsInfos(const Settings& settings)
{
  std::set<PsInfo> found;
  if (!settings) return found;
  settings->sync();
  QStringList ids;
  {
    SettingsPersister::Group open(settings, cGroup);
    ids = settings->childGroups();
  }
  for (const QString& id : ids) found.insert(createFrom(settings, id.toStdString()));
  return found;
}

std::string PsInfo::group() const { return std::string(cGroup) + "/" + mId + "/"; }

std::string PsInfo::entryPath(const std::string& key) const { return group() + key; }

bool PsInfo::isRunning() const
{
  const unix::ProcessImage image = unix::readProcessImage(mPid);
  if (!image.alive || image.executable.empty()) return false;
  return hx::io::fileEquals(image.executable, mHost, hx::io::Path::CMP_NAME);
}

bool PsInfo::runsWithinSystemOrCurrentSession() const
{
  const unix::ProcessImage image = unix::readProcessImage(mPid);
  return image.alive && image.owner == ::getuid();
}

bool PsInfo::operator==(const PsInfo& other) const
{
  return mId == other.mId && mPid == other.mPid && mFinish == other.mFinish && mCreator == other.mCreator &&
         mCustom == other.mCustom && mPath == other.mPath && mHost == other.mHost &&
         mLocalUrl.equals(other.mLocalUrl);
}

}  // namespace service
