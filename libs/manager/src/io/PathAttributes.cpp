// The cached entry of hx::io::Path: attributes, size and dates, their
// changes, comparisons of two files, change notification and the icon.
#include "io/Path.h"
#include "io/AsciiCase.h"

#include "BasicServiceText.h"
#include "OsErrorMap.h"
#include "io/Icon.h"
#include "io/ModuleVersion.h"
#include "io/unix/FileSystemCalls.h"

#include <cerrno>
#include <mutex>
#include <sys/stat.h>

namespace hx::io {
namespace {

bool sameTime(const std::tm& a, const std::tm& b)
{
  return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour && a.tm_mday == b.tm_mday &&
         a.tm_mon == b.tm_mon && a.tm_year == b.tm_year && a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday &&
         a.tm_isdst == b.tm_isdst && a.tm_gmtoff == b.tm_gmtoff;
}

bool isZeroTime(const std::tm& t)
{
  return sameTime(t, std::tm{});
}

std::tm toUtc(time_t seconds)
{
  std::tm t{};
  gmtime_r(&seconds, &t);
  return t;
}

}  // namespace

void Path::refreshFlags()
{
  readEntry();
}

void Path::readWhenStale() const
{
  if (!mFlagsValid) readEntry();
}

void Path::readEntry() const
{
  mAttributes = 0;
  mSize = -1;
  struct stat status {};
  if (::stat(GetCanonicalPath_wo_Separator().c_str(), &status) == 0) {
    std::uint32_t attributes = ATTR_EXISTS;
    if (S_ISDIR(status.st_mode)) {
      attributes |= ATTR_DIRECTORY;
      mSize = 0;
      adoptFileFlag(false);
    } else if (S_ISREG(status.st_mode)) {
      attributes |= ATTR_FILE;
      mSize = status.st_size;
      adoptFileFlag(true);
    }
    if (!(status.st_mode & S_IWUSR)) attributes |= ATTR_READONLY;
    if (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) attributes |= ATTR_EXECUTABLE;
    if ((status.st_mode & 0777) == 0777) attributes |= ATTR_EVERYBODY;
    mAttributes = attributes;
    mCreationDate = toUtc(status.st_ctime);
    mModificationDate = toUtc(status.st_mtime);
  }
  mFlagsValid = true;
  tryNotify();
}

void Path::adoptFileFlag(bool isFile) const
{
  if (mIsFile == isFile) return;
  mIsFile = isFile;
  // A folder component ends with a separator and a file name has none, so
  // that texts built from the Path name the entry that was read.
  if (mComponents.empty()) return;
  std::string& last = mComponents.back();
  const bool hasSeparator = !last.empty() && GetSeparatorChars().find(last.back()) != std::string::npos;
  if (isFile && hasSeparator) last.pop_back();
  if (!isFile && !hasSeparator) last += GetSeparatorChars()[0];
}

Attribute Path::getAttributes() const
{
  readWhenStale();
  return static_cast<Attribute>(mAttributes);
}

std::int64_t Path::Length() const
{
  readWhenStale();
  return mSize;
}

std::tm Path::getModificationDate() const
{
  readWhenStale();
  return mModificationDate;
}

std::tm Path::getCreationDate() const
{
  readWhenStale();
  return mCreationDate;
}

ErrorID Path::setAttributes(Attribute attributes)
{
  mode_t clear = 0;
  mode_t set = 0;
  if (attributes & ATTR_READONLY)
    clear |= S_IWUSR | S_IWGRP | S_IWOTH;
  else
    set |= S_IWUSR;
  if (attributes & ATTR_EXECUTABLE)
    set |= S_IXUSR;
  else
    clear |= S_IXUSR | S_IXGRP | S_IXOTH;
  // Added last, so that its bits win over the removals above.
  if (attributes & ATTR_EVERYBODY) set |= (attributes & ATTR_DIRECTORY) ? (0777 | S_ISVTX) : 0666;
  return platform::changeMode(GetCanonicalPath_wo_Separator(), clear, set);
}

ErrorID Path::setModificationDate(const std::tm& utc)
{
  errno = 0;
  if (platform::setModificationTime(GetCanonicalPath_wo_Separator(), utc) == 0) return NoError;
  return getLastError();
}

void Path::registerNotify(NotifyInterface* listener, Notify kind)
{
  std::lock_guard<Listeners> lock(mListeners);
  mListeners[listener] = kind;
}

void Path::unregisterNotify(NotifyInterface* listener)
{
  std::lock_guard<Listeners> lock(mListeners);
  mListeners.erase(listener);
}

void Path::tryNotify() const
{
  if (sameTime(mNotifiedModificationDate, mModificationDate)) return;
  std::lock_guard<Listeners> lock(mListeners);
  // The first read of a Path only notes the date.
  if (!isZeroTime(mNotifiedModificationDate))
    for (const auto& entry : mListeners) entry.first->onChange(NOTIFY_MODIFICATION_DATE);
  mNotifiedModificationDate = mModificationDate;
}

bool Path::fileEquals(const std::string& text, CMP_PROPERTIES rules) const
{
  const Path other(text, true);
  if (GetCanonicalPath() == other.GetCanonicalPath()) return true;
  if (rules & CMP_PATH) return false;
  if ((rules & CMP_NAME) && asciiUpperCase(GetFile()) != asciiUpperCase(other.GetFile())) return false;
  if (!(rules & (CMP_SIZE | CMP_MODIFICATION_DATE | CMP_CREATION_DATE | CMP_VERSION))) return true;
  const std::uint32_t kinds = ATTR_FILE | ATTR_DIRECTORY;
  if (!(getAttributes() & kinds) || !(other.getAttributes() & kinds) || !mIsFile || !other.mIsFile) return false;
  if ((rules & CMP_SIZE) && Length() != other.Length()) return false;
  if ((rules & CMP_MODIFICATION_DATE) && !sameTime(mModificationDate, other.mModificationDate)) return false;
  if ((rules & CMP_CREATION_DATE) && !sameTime(mCreationDate, other.mCreationDate)) return false;
  if ((rules & CMP_VERSION) &&
      getModuleVersion(GetCanonicalPath()) != getModuleVersion(other.GetCanonicalPath()))
    return false;
  return true;
}

bool Path::FileEqualsWildcard(const std::string& name, const std::string& pattern)
{
  return basic_service::EqualsWildcard(name, pattern);
}

SmartPtr<Icon> Path::GetIcon()
{
  if (!mIcon) mIcon = Icon::Create(*this);
  return mIcon;
}

bool fileEquals(const std::string& first, const std::string& second, Path::CMP_PROPERTIES rules)
{
  return Path(first, true).fileEquals(second, rules);
}

bool exist(const std::string& text)
{
  return (Path(text, false).getAttributes() & (ATTR_FILE | ATTR_DIRECTORY)) != 0;
}

}  // namespace hx::io
