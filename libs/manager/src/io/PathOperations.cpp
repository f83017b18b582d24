// Folder and file operations of hx::io::Path: create, remove, list, scan,
// copy, move, trash and opening entries to every local user.
#include "io/Path.h"

#include "OsErrorMap.h"
#include "io/File.h"
#include "io/unix/FileSystemCalls.h"
#include "io/unix/Folders.h"
#include "log/FullLog.h"
#include "time/Clock.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::io {
namespace {

// The deepest level below the starting folder that Remove goes to.
constexpr int kMaxRemoveDepth = 32;
// Names tried in the trash before MoveToTrash gives up.
constexpr int kMaxTrashNames = 1000;

bool isDotEntry(const char* name)
{
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Closes a folder stream at the end of a scope.
class FolderStream {
public:
  explicit FolderStream(const std::string& path) : mDir(::opendir(path.c_str())) {}
  FolderStream(const FolderStream&) = delete;
  FolderStream& operator=(const FolderStream&) = delete;
  ~FolderStream()
  {
    if (mDir) ::closedir(mDir);
  }
  bool isOpen() const { return mDir != nullptr; }
  // The next entry's name other than "." and ".."; null at the end.
  const char* next()
  {
    while (const dirent* entry = ::readdir(mDir))
      if (!isDotEntry(entry->d_name)) return entry->d_name;
    return nullptr;
  }

private:
  DIR* mDir;
};

bool isFolder(const Path& path)
{
  return (path.getAttributes() & ATTR_DIRECTORY) != 0;
}

bool existsAsFileOrFolder(const Path& path)
{
  return (path.getAttributes() & (ATTR_FILE | ATTR_DIRECTORY)) != 0;
}

// The folder check of ListDirectory and scanDirectory: a second, fresh read
// before giving up.
bool checkFolder(Path& path)
{
  if (isFolder(path)) return true;
  path.refreshFlags();
  return isFolder(path);
}

// Copy and move into a folder: the target becomes the folder followed by the
// source's file name.
Path targetFor(const std::string& target, const Path& source)
{
  Path t(target, true);
  if (isFolder(t)) t.AppendDir(source.GetFile(), true);
  return t;
}

void report(Path::ProgressCallback callback, void* pointer, const Path::Progress& progress, ErrorID result)
{
  if (callback) callback(pointer, progress, result, true);
}

struct Scan {
  Path::ScanCallback callback;
  void* pointer;
  std::uint64_t intervalQs;
  std::uint64_t lastReport;
  Path::ScanResult result;
};

// False when the callback asked to stop.
bool scanFolder(Scan& scan, const std::string& folder)
{
  {
    FolderStream stream(folder);
    if (!stream.isOpen()) return true;
    while (const char* name = stream.next()) {
      const std::string entry = folder + "/" + name;
      struct stat status {};
      if (::stat(entry.c_str(), &status) != 0) continue;
      if (status.st_mode & S_IWUSR)
        scan.result.attributesSeenClear |= ATTR_READONLY;
      else
        scan.result.attributesSeenSet |= ATTR_READONLY;
      if (S_ISDIR(status.st_mode)) {
        ++scan.result.folderCount;
        if (!platform::isSymbolicLink(entry) && !scanFolder(scan, entry)) return false;
      } else if (S_ISREG(status.st_mode)) {
        ++scan.result.fileCount;
        scan.result.byteCount += status.st_size;
      }
    }
  }
  // Measured in microseconds, so that an interval of 0 reports after every
  // folder that took any time at all.
  const std::uint64_t now = time::time_qs();
  if (now - scan.lastReport > scan.intervalQs) {
    scan.lastReport = now;
    if (scan.callback && !scan.callback(scan.pointer, scan.result, false)) return false;
  }
  return true;
}

// A symbolic link is removed as itself; what it leads to stays.
ErrorID removeLink(const std::string& path)
{
  errno = 0;
  return ::unlink(path.c_str()) == 0 ? NoError : getLastError(hx_CouldNotWriteFile);
}

// "x.txt", "x 2.txt", "x 3.txt", ...
std::string trashName(const Path& source, int number)
{
  const std::string name = source.GetFile();
  if (number == 1) return name;
  const size_t dot = name.rfind('.');
  const std::string suffix = " " + std::to_string(number);
  if (dot == std::string::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace

ErrorID Path::CreatePath() const
{
  if (mComponents.empty()) return hx_IsNoDirectory;
  // Decided by the Path as the caller built it: the read below may turn it
  // into a file path when a file is in the way of the folder.
  const bool asFile = mIsFile;
  readWhenStale();
  if ((mAttributes & ATTR_EXISTS) && !mIsFile) return NoError;
  mFlagsValid = false;
  mSize = 0;
  const Path parent = GetParent();
  ErrorID result = NoError;
  if (!parent.mComponents.empty()) result = parent.CreatePath();
  if (asFile) return result;
  if (result != NoError) {
    HX_LOG(LogError) << "could not create path '" << GetCanonicalPath() << "' due to: " << result;
    return result;
  }
  const std::string folder = GetCanonicalPath_wo_Separator();
  errno = 0;
  if (::mkdir(folder.c_str(), 0755) != 0) {
    const int error = errno;
    // Another thread or process made the same folder meanwhile.
    struct stat status {};
    if (error == EEXIST && ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return NoError;
    const ErrorID id = getTiremErrorId(static_cast<unsigned>(error));
    HX_LOG(LogError) << "ACE could not create path '" << folder << "' due to: " << id;
    return id;
  }
  Path created(folder, false);
  created.setAttributes(parent.getAttributes());
  return NoError;
}

ErrorID Path::CreatePathWithNetConnect() const
{
  return CreatePath();
}

ErrorID Path::Remove(int* count, int depth)
{
  if (depth >= kMaxRemoveDepth) {
    HX_LOG(LogError) << "given path (\"" << getPath() << "\") is deeper than supported!";
    return hx_PathNameToLong;
  }
  int removed = 0;
  ErrorID result = NoError;
  const std::string self = GetCanonicalPath_wo_Separator();
  if (platform::isSymbolicLink(self)) {
    result = removeLink(self);
    if (result == NoError) removed = 1;
  } else if (mIsFile) {
    result = removeFile(*this);
    if (result == NoError) removed = 1;
  } else {
    std::list<std::string> names;
    result = ListDirectory(names);
    if (result != NoError) return result;
    const std::string folder = GetCanonicalPath();
    for (const std::string& name : names) {
      Path entry(folder + name, false);
      if (platform::isSymbolicLink(folder + name)) {
        result = removeLink(folder + name);
        if (result == NoError) ++removed;
      } else if (isFolder(entry)) {
        result = entry.Remove(count, depth + 1);
      } else {
        result = removeFile(entry);
        if (result == NoError) ++removed;
      }
    }
    errno = 0;
    if (::rmdir(self.c_str()) != 0) {
      result = getLastError(hx_CouldNotWriteFile);
    } else {
      ++removed;
    }
  }
  if (count) *count += removed;
  invalidateCache();
  return result;
}

ErrorID Path::ListDirectory(std::list<std::string>& names) const
{
  Path self(*this);
  if (!checkFolder(self)) return hx_IsNoDirectory;
  FolderStream stream(self.GetCanonicalPath());
  if (!stream.isOpen()) return hx_CouldNotOpenDirectory;
  while (const char* name = stream.next()) names.push_back(name);
  return NoError;
}

ErrorID Path::scanDirectory(ScanCallback callback, void* pointer, unsigned intervalMs) const
{
  Path self(*this);
  if (!checkFolder(self)) return hx_IsNoDirectory;
  Scan scan{callback, pointer, static_cast<std::uint64_t>(intervalMs) * 1000, time::time_qs(), {}};
  if (!scanFolder(scan, self.GetCanonicalPath_wo_Separator())) return hx_UserCanceldAction;
  if (callback) callback(pointer, scan.result, true);
  return NoError;
}

ErrorID Path::copyFile(const std::string& target, const std::string& source, ProgressCallback callback,
                       void* pointer, CopyMoveFlags flags)
{
  const Path s(source, true);
  const Path t = targetFor(target, s);
  if (t.GetCanonicalPath() == s.GetCanonicalPath()) return NoError;
  Progress progress;
  if (!existsAsFileOrFolder(s)) {
    report(callback, pointer, progress, hx_FileDoesNotExists);
    return hx_FileDoesNotExists;
  }
  progress.total = static_cast<std::uint64_t>(s.Length());
  if ((flags & CM_KEEP_EXISTING) && (t.getAttributes() & ATTR_EXISTS)) return hx_CouldNotWriteFile;
  File in;
  if (!in.Open(s.GetCanonicalPath_wo_Separator(), "rb")) return hx_CouldNotOpenFile;
  File out;
  // With CM_KEEP_EXISTING the target is created, never replaced, so that one
  // made since the check above stays as it is.
  if (!out.Open(t.getPath(), (flags & CM_KEEP_EXISTING) ? "wbx" : "wb")) return hx_CouldNotWriteFile;
  ErrorID result = NoError;
  char buffer[1024];
  while (!in.Eof()) {
    const unsigned read = in.Read(buffer, sizeof buffer);
    if (read == 0 && in.Error()) {
      result = hx_CouldNotReadFile;
      break;
    }
    if (out.Write(buffer, read) < read) {
      result = hx_CouldNotWriteFile;
      break;
    }
    progress.done += read;
  }
  in.Close();
  out.Close();
  Path(t.getPath(), true).setAttributes(s.getAttributes());
  platform::copyTimes(s.GetCanonicalPath_wo_Separator(), t.GetCanonicalPath_wo_Separator());
  report(callback, pointer, progress, result);
  return result;
}

ErrorID Path::moveFile(const std::string& target, const std::string& source, ProgressCallback callback,
                       void* pointer, CopyMoveFlags flags)
{
  const Path s(source, true);
  const Path t = targetFor(target, s);
  Progress progress;
  if (!existsAsFileOrFolder(s)) {
    report(callback, pointer, progress, hx_DoesNotExists);
    return hx_DoesNotExists;
  }
  progress.total = static_cast<std::uint64_t>(s.Length());
  const bool keep = (flags & CM_KEEP_EXISTING) != 0;
  if (keep && (t.getAttributes() & ATTR_EXISTS)) return hx_CouldNotWriteFile;
  errno = 0;
  const std::string from = s.GetCanonicalPath_wo_Separator();
  // With CM_KEEP_EXISTING a target made since the check above is kept too.
  const int failed = keep ? platform::renameNoReplace(from, t.getPath()) : ::rename(from.c_str(), t.getPath().c_str());
  const ErrorID result = failed ? hx_CouldNotWriteFile : NoError;
  report(callback, pointer, progress, result);
  return result;
}

ErrorID Path::MoveToTrash()
{
  const std::string source = GetCanonicalPath_wo_Separator();
  if (!existsAsFileOrFolder(Path(source, true))) return hx_DoesNotExists;
  Path trash(mUserDirectory.empty() ? platform::homeFolder() + "/" : mUserDirectory, false);
  trash.AppendDir(".Trash", false);
  if (!isFolder(trash)) {
    const Path home = trash.GetParent();
    if (!home.mComponents.empty() && !isFolder(home)) {
      const ErrorID created = home.CreatePath();
      if (created != NoError) return created;
    }
    // Private to its user, whatever the folders around it allow.
    errno = 0;
    if (::mkdir(trash.GetCanonicalPath_wo_Separator().c_str(), 0700) != 0 && errno != EEXIST) {
      HX_LOG(LogError) << "could not create the trash folder '" << trash.GetCanonicalPath() << "'";
      return getLastError(hx_CouldNotWriteFile);
    }
    trash.invalidateCache();
    if (!isFolder(trash)) return hx_CouldNotWriteFile;
  }
  const Path named(source, true);
  for (int number = 1; number <= kMaxTrashNames; ++number) {
    const std::string target = trash.GetCanonicalPath() + trashName(named, number);
    if (platform::renameNoReplace(source, target) == 0) {
      invalidateCache();
      return NoError;
    }
    if (errno != EEXIST) break;
  }
  HX_LOG(LogError) << "could not move '" << source << "' to the trash";
  return hx_CouldNotWriteFile;
}

ErrorID CreatePath(const std::string& text, bool isFile)
{
  return Path(text, isFile).CreatePath();
}

ErrorID Remove(const std::string& text, bool isFile, int* count)
{
  errno = 0;
  return Path(text, isFile).Remove(count, 0);
}

ErrorID removeFile(const Path& path)
{
  const std::string text = path.GetCanonicalPath_wo_Separator();
  errno = 0;
  if (::unlink(text.c_str()) == 0) return NoError;
  ErrorID result = getLastError(hx_CouldNotWriteFile);
  if (result != hx_AccessDenied) return result;
  Path writable(path);
  writable.setAttributes(writable.getAttributes() & ~ATTR_READONLY);
  errno = 0;
  if (::unlink(text.c_str()) == 0) return NoError;
  return getLastError(hx_CouldNotWriteFile);
}

void allowRdWrAccessByEverybody(const std::string& text, bool isFile)
{
  Path path(text, isFile);
  Path folder = path;
  if (isFile) {
    folder = path.GetParent();
    path.setAttributes(ATTR_EVERYBODY);
  }
  if (!(folder.getAttributes() & ATTR_EXISTS)) {
    CreatePath(folder.GetCanonicalPath(), false);
    folder.invalidateCache();
  }
  folder.setAttributes(ATTR_EVERYBODY | ATTR_DIRECTORY);
}

void allowRdAccessByEverybody(const std::string&, bool) {}

}  // namespace hx::io
