#pragma once
// hx::io::Path: the value type through which the program names files and
// folders. A Path holds a root ("/" for an absolute text, empty for a
// relative one) and a list of components; every folder component ends with a
// separator, and the last component is a file name (without one) when the
// Path is a file path. Doubled separators and "." or ".." components stay in
// the stored form; only the canonical form resolves them.
//
// A Path also carries a cache of what the file system says about its entry
// (attributes, size, dates); every editing operation makes it stale.
//
// Texts are byte strings handed to the operating system as they are. Nothing
// here touches the file system, except that a relative Path reads the working
// directory for its canonical form. A Path is a plain value: not shared
// between threads without outside locking.
#include "ErrorID.h"

#include <cstdint>
#include <ctime>
#include <deque>
#include <iosfwd>
#include <string>
#include <utility>

namespace hx::mem {
class MemoryAtomList;
}

namespace hx::io {

class Path {
public:
  // An empty relative folder Path.
  Path();
  // Parses the text (see Set).
  Path(const std::string& text, bool isFile);

  // Empties the Path and parses the text: a leading separator makes it
  // absolute; the text is cut after every separator; with `isFile` false a
  // last component without a separator gets one.
  void Set(const std::string& text, bool isFile);
  // Resets the flags, the cached size, attributes and dates; keeps the text.
  void init();
  // Marks the cached file-system state as stale.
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

private:
  void parse(const std::string& text);

  std::string mRoot;
  std::deque<std::string> mComponents;
  bool mIsAbsolute = false;
  bool mIsFile = false;
  bool mFlagsValid = false;
  std::int64_t mSize = 0;
  std::uint32_t mAttributes = 0;
  std::tm mModificationDate{};
  std::tm mNotifiedModificationDate{};
  std::tm mCreationDate{};
};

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

}  // namespace hx::io
