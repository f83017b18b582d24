#pragma once
// hx::io::Path: the value type through which the program names files and
// folders. A Path holds a root ("/" for an absolute text, empty for a
// relative one) and a list of components; every folder component ends with a
// separator, and the last component is a file name (without one) when the
// Path is a file path. Doubled separators and "." or ".." components stay in
// the stored form; only the canonical form resolves them.
//
// A Path also carries a cache of what the file system says about its entry
// (attributes, size, dates, icon), read on the first query after it became
// stale; every editing operation makes it stale (so do CreatePath and
// Remove), nothing makes it stale by time. A read also makes the Path a file
// or a folder path as the entry is one. Each read that sees a changed
// modification date tells the Path's listeners.
//
// The class also keeps the program's well-known folders (Init), makes
// temporary names, and runs the folder and file operations (create, remove,
// list, scan, copy, move, trash).
//
// Texts are byte strings handed to the operating system as they are. A Path
// is a plain value: not shared between threads without outside locking; only
// its listener map has a lock of its own. The class-level folder texts are
// filled once at start-up and then read from any thread.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "io/Attribute.h"
#include "io/NotifyInterface.h"
#include "threading/CreateLockableType.h"

#include <cstdint>
#include <ctime>
#include <deque>
#include <iosfwd>
#include <list>
#include <map>
#include <string>
#include <utility>

namespace hx::mem {
class MemoryAtomList;
}

namespace hx::io {

class Icon;

// Copy and move: CM_KEEP_EXISTING fails instead of replacing a target.
enum CopyMoveFlags : int {
  CM_NONE = 0,
  CM_KEEP_EXISTING = 2,
};

class Path {
public:
  // Rules of fileEquals.
  enum CMP_PROPERTIES : std::uint32_t {
    CMP_NAME = 0x1,               // file names equal ignoring letter case
    CMP_PATH = 0x2,               // only identical canonical paths are equal
    CMP_SIZE = 0x4,               // equal sizes
    CMP_MODIFICATION_DATE = 0x8,  // equal modification dates
    CMP_CREATION_DATE = 0x10,     // equal status-change dates
    CMP_VERSION = 0x20,           // equal module versions
  };

  // What scanDirectory found below a folder.
  struct ScanResult {
    std::int32_t folderCount = 0;
    std::int32_t fileCount = 0;
    std::int64_t byteCount = 0;
    // attributesSeenSet holds ATTR_READONLY once any entry had its owner
    // write permission clear, attributesSeenClear once any had it set.
    std::uint32_t attributesSeenSet = 0;
    std::uint32_t attributesSeenClear = 0;
  };
  // The progress of copyFile and moveFile.
  struct Progress {
    std::uint64_t total = 0;
    std::uint64_t done = 0;
  };
  // Receives the caller's pointer, the progress, the result and whether the
  // operation is finished; the answer is not used.
  using ProgressCallback = bool (*)(void* pointer, const Progress& progress, ErrorID result, bool finished);
  // Receives the caller's pointer, the result so far and whether the scan is
  // finished; false asks the scan to stop.
  using ScanCallback = bool (*)(void* pointer, const ScanResult& result, bool finished);

  // An empty relative folder Path.
  Path();
  // Parses the text (see Set).
  Path(const std::string& text, bool isFile);
  // Copies text, flags, cached size, attributes and dates; no icon and no
  // listeners.
  Path(const Path& other);
  // Copies everything, icon and listeners included (a lock is never shared).
  Path& operator=(const Path& other);
  ~Path();

  // Empties the Path and parses the text: a leading separator makes it
  // absolute; the text is cut after every separator; with `isFile` false a
  // last component without a separator gets one.
  void Set(const std::string& text, bool isFile);
  // Resets the flags, the cached size, attributes and dates; keeps the text.
  void init();
  // Marks the cached file-system state as stale and drops the icon.
  void invalidateCache();

  bool isAbsolute() const { return mIsAbsolute; }
  bool isFile() const { return mIsFile; }

  // Root and components as stored, not normalised.
  std::string getPath() const;

  // Appends the file flag (one byte), the stored text's length (4 bytes,
  // least significant first) and the text.
  void serialize(hx::mem::MemoryAtomList& out) const;
  // Reads what serialize wrote and rebuilds the Path with Set; any non-zero
  // flag byte means a file. A list shorter than the form it announces is
  // left untouched, the Path too, and the result is sl_DataContentError.
  hx::ErrorID deserialize(hx::mem::MemoryAtomList& in);
  // The normalised absolute text: "", "/" and "./" components dropped, ".."
  // steps resolved (never above the root), a folder ending with a separator.
  // A relative Path is resolved against the working directory, or against
  // "/" when the working directory cannot be read.
  std::string GetCanonicalPath() const;
  // The canonical text without its final separator; the root stays "/".
  std::string GetCanonicalPath_wo_Separator() const;
  std::string GetOSIndependentName_with_Separator() const;
  std::string GetOSIndependentName_wo_Separator() const;
  // Root and components without the file name of a file path.
  std::string GetDirectory() const;
  // The last component without a final separator; empty without components.
  std::string GetFile() const;
  // GetFile before its last "."; the whole name when it has none.
  std::string GetFile_woEnding() const;
  // GetFile after its last "."; empty when it has none.
  std::string GetEnding() const;
  // The last component exactly as stored; empty without components.
  std::string back() const;

  // Appends one component: with `isFile` the name as it is, making this a
  // file path; otherwise the name with a final separator. Nothing for "".
  void AppendDir(const std::string& name, bool isFile);
  // Appends the other Path's components (its root is ignored) and takes over
  // its file flag.
  void AppendPath(const Path& other);
  // Replaces the file name of a file path, or appends one to a folder path.
  void SetFile(const std::string& name);
  // Removes and returns the last component (a file name loses the file flag
  // and one final separator); "" and no change when there are none.
  std::string PopBack();
  // This Path without its last component, as a folder path.
  Path GetParent() const;
  // The relative text from this Path's folder to the target, e.g. from
  // /a/b/ to /a/c/d.txt "../c/d.txt". hx_WrongParameter and an empty text
  // when the roots differ.
  ErrorID GetRelativePathTo(const Path& target, std::string& relative) const;

  bool isUNC() const;
  // Every folder component ends with a separator and a file name has none.
  bool CheckPathFormat() const;
  // True for "" and for a text whose folder Path passes the check above and
  // that uses only the preferred separator.
  static bool CheckPathFormat(const std::string& text);
  // A text ending with a separator as a canonical text without it; any other
  // text unchanged.
  static std::string StripFinalSeparator(const std::string& text);
  // Cuts a text holding "*" behind its last backslash or, without one, its
  // last "/". No change without "*" or without a separator.
  static void removeAsterixWildcardFromPathEnd(std::string& text);

  // The separator characters of this platform ("/"); the first is preferred.
  static const std::string& GetSeparatorChars();
  // The working directory as an absolute folder Path; a relative Path without
  // components when it cannot be read.
  static Path GetWorkingDirectory();

  // ---- well-known folders (every folder text ends with "/")
  // Fills the texts below from the environment and the running program; a
  // second call repeats the same. Runs on the main thread at start-up.
  static void Init();
  // Nothing to release on this platform.
  static void Exit();
  // Appends the one root "/" (nothing is cleared); NoError.
  static ErrorID ListRootDirectories(std::list<std::string>& roots);
  // "<temporary folder>" + 36 random characters in the groups 8-4-4-4-12
  // (the third group starting with "4", the fourth with "y") + ".tmp". Only a
  // name: nothing is created, and File creates a file of such a name
  // exclusively, so a planted entry of that name makes the open fail.
  static std::string GetTemporaryFileName();
  // Stores such a name in `name`; true.
  static bool GetTemporaryFileName(std::string& name);
  // Such a name followed by "/", for a folder.
  static std::string GetTemporaryPathName();
  // Stores the canonical text of a file Path of `name` in mLogFileName.
  static void setLogFileName(const std::string& name);

  // $HOME + "/" ("/tmp/" when HOME is not set).
  static std::string mUserDirectory;
  static std::string mApplicationStorageDirectory;
  static std::string mLocalApplicationStorageDirectory;
  static std::string mDocumentsDirectory;
  // mUserDirectory + "Desktop/".
  static std::string mDesktopDirectory;
  // The temporary folder ($TMPDIR, else /tmp).
  static std::string mTempDirectory;
  static std::string mInternetCacheDirectory;
  // "/Users/Shared/", resolved under the program's folder root.
  static std::string mCommonApplicationStorageDirectory;
  // The executable's folder and full path.
  static std::string mApplicationDirectory;
  static std::string mProcessPathWithName;
  // Every argument of the program, each preceded by one blank.
  static std::string mCommandLine;
  // Empty on this platform.
  static std::string mRecentDocumentsDirectory;
  static std::string mCommandLineArgs;
  // The canonical path of the current log file.
  static std::string mLogFileName;

  // ---- attributes, dates, comparison and change notification
  // Reads the entry (following a symbolic link): attributes, size, dates and
  // whether the Path is a file path; a missing entry reads as attributes 0
  // and size -1 with the dates kept. Then tells the listeners of a changed
  // modification date (tryNotify).
  void refreshFlags();
  // The cached values, read first when the cache is stale.
  Attribute getAttributes() const;
  // The file's size, 0 for a folder, -1 for a missing entry.
  std::int64_t Length() const;
  std::tm getModificationDate() const;
  // The status-change date.
  std::tm getCreationDate() const;
  // Changes the entry's permissions by the bits ATTR_READONLY,
  // ATTR_EXECUTABLE, ATTR_EVERYBODY and ATTR_DIRECTORY (see Attribute); a
  // symbolic link, an entry that is neither a file nor a folder, a file with
  // several names and an entry of another user (unless root's) are refused
  // and logged. hx_CouldNotOpenFile when the entry cannot be examined,
  // hx_CouldNotWriteFile when refused or the change fails. The cache is not
  // refreshed.
  ErrorID setAttributes(Attribute attributes);
  // Access time now, modification time `utc`; NoError or the system error.
  ErrorID setModificationDate(const std::tm& utc);
  // Adds the listener (or changes its kind).
  void registerNotify(NotifyInterface* listener, Notify kind);
  void unregisterNotify(NotifyInterface* listener);
  // When the modification date differs from the one last handed out: calls
  // onChange(0) on every listener in the order of their addresses (not on
  // the first read of a Path), under the listener lock.
  void tryNotify() const;
  // Compares this Path with a file Path of `text` under the rules; the
  // other entry is always read fresh. Identical canonical paths are equal.
  bool fileEquals(const std::string& text, CMP_PROPERTIES rules) const;
  // EqualsWildcard: "*" any run, "?" one character.
  static bool FileEqualsWildcard(const std::string& name, const std::string& pattern);
  // The entry's icon, made on the first request and kept until the next
  // invalidation.
  SmartPtr<Icon> GetIcon();

  // ---- folder and file operations
  // Creates every missing folder of the Path from the top down (only those
  // above the file of a file path); a new folder takes over its parent's
  // permission properties. hx_IsNoDirectory without components.
  ErrorID CreatePath() const;
  ErrorID CreatePathWithNetConnect() const;
  // Removes the file, or the folder with everything in it, up to 32 levels
  // below the start (`depth` 0); symbolic links are removed, never followed.
  // Adds the number of removed entries to *count. A folder that keeps an
  // entry fails with the error of its own removal.
  ErrorID Remove(int* count, int depth);
  // Appends the names of the folder's entries ("." and ".." left out) in
  // the order the system gives them. hx_IsNoDirectory, hx_CouldNotOpenDirectory.
  ErrorID ListDirectory(std::list<std::string>& names) const;
  // Counts the folders, files and bytes below the folder, at any depth
  // (symbolic links to folders are not entered), calling `callback` after a
  // folder whenever more than `intervalMs` passed since the last report, and
  // once more with finished true at the end. A callback answering false
  // stops the scan: hx_UserCanceldAction.
  ErrorID scanDirectory(ScanCallback callback, void* pointer, unsigned intervalMs) const;
  // Copies the file `source` to `target` (into it when it is a folder) in
  // blocks of 1024 bytes, with the source's permission properties and dates.
  static ErrorID copyFile(const std::string& target, const std::string& source, ProgressCallback callback,
                          void* pointer, CopyMoveFlags flags);
  // Renames `source` to `target` (into it when it is a folder); an existing
  // file target is replaced unless CM_KEEP_EXISTING.
  static ErrorID moveFile(const std::string& target, const std::string& source, ProgressCallback callback,
                          void* pointer, CopyMoveFlags flags);
  // Moves the entry into the folder ".Trash" of the user folder, which is
  // made (0700) when missing. An entry of the same name already there is
  // kept: the moved one is named "<name> 2<.ending>", " 3" and so on.
  ErrorID MoveToTrash();

private:
  using ListenerMap = std::map<NotifyInterface*, Notify>;
  using Listeners = threading::CreateLockableType<ListenerMap>;

  void parse(const std::string& text);
  // Reads the entry when the cache is stale.
  void readWhenStale() const;
  void readEntry() const;
  // Makes the last component agree with the file flag read from the entry.
  void adoptFileFlag(bool isFile) const;
  ErrorID removeFolderEntries(int& removed, int* count, int depth);

  std::string mRoot;
  mutable std::deque<std::string> mComponents;
  bool mIsAbsolute = false;
  // The file flag and the cache below change on reads of const Paths.
  mutable bool mIsFile = false;
  mutable bool mFlagsValid = false;
  mutable std::int64_t mSize = 0;
  mutable std::uint32_t mAttributes = 0;
  SmartPtr<Icon> mIcon;
  mutable std::tm mModificationDate{};
  mutable std::tm mNotifiedModificationDate{};
  mutable std::tm mCreationDate{};
  mutable Listeners mListeners;
};

constexpr Path::CMP_PROPERTIES operator|(Path::CMP_PROPERTIES a, Path::CMP_PROPERTIES b)
{
  return static_cast<Path::CMP_PROPERTIES>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

// Writes getPath().
std::ostream& operator<<(std::ostream& os, const Path& path);

// The text with every separator written as "/".
std::string toOSIndependent(const std::string& text);
// The text with every separator written as the preferred separator.
std::string toOSDependent(const std::string& text);
// Cleans a path or URL text: trims blanks, then single, then double quotes;
// backslashes become "/"; runs of slashes become one, except a leading "//"
// and the "://" behind a scheme name.
std::string unifyPath(const std::string& text);
// The unified text split at its last "/" into (folder with final "/", name);
// without "/" the folder is empty.
std::pair<std::string, std::string> splitPath(const std::string& text);
// The text unchanged: this platform has no short names.
std::string getShortPathName(const std::string& text);

// The executable's folder with a final "/", and its full path.
std::string getApplicationDirectory();
std::string getProcessPathWithName();
// Every argument of the program, the executable's first, each preceded by
// one blank: the Qt application's arguments, or the process's own argument
// vector when there is no Qt application.
std::string getCommandLine();
// The text unchanged on this platform.
std::string expandEnvironmentStrings(const std::string& text);

// fileEquals of a file Path of `first` with `second`.
bool fileEquals(const std::string& first, const std::string& second, Path::CMP_PROPERTIES rules);
// True when a Path of the text reads as a file or a folder.
bool exist(const std::string& text);

// CreatePath of a Path of the text.
ErrorID CreatePath(const std::string& text, bool isFile);
// Clears errno, then Remove at depth 0 of a Path of the text.
ErrorID Remove(const std::string& text, bool isFile, int* count);
// Unlinks the file; when that is denied, adds the owner's write permission
// and tries once more.
ErrorID removeFile(const Path& path);
// Opens the file and its folder (made when missing), or the folder, to every
// local user: a file gets read and write for everybody, a folder read,
// write and search for everybody with the sticky flag. Entries that
// setAttributes refuses stay as they are.
void allowRdWrAccessByEverybody(const std::string& text, bool isFile);
// Nothing on this platform.
void allowRdAccessByEverybody(const std::string& text, bool isFile);

}  // namespace hx::io
