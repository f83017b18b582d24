#pragma once
// hx::io::File: the program's file object, a stdio stream with the program's
// own mode letters, an optional lock file for files that only one writer may
// hold at a time (the log files), a retrying open for files that other
// processes hold for a moment, a log line for every failed operation, and
// transfers from and into hx::mem::MemoryAtomList buffers. It can also stand
// for a built-in resource (hx::io::LocalFile), of which this platform has
// none.
//
// Mode letters of Open, taken out before the rest goes to the stream:
//   "r"  read; a built-in resource of the name would come first.
//   "h"  read ("r"); the disk file first, a resource only as fallback.
//   "#", "*" right after "r" or "h": a resource is handed out as a real-file
//        copy, and a missing file may be replaced by an equally large file
//        of the same name in the temporary folder.
//   "e"  exclusive writer: the lock file "<name>.lock" is taken first (see
//        platform::LockFile); an open while another holds it fails.
//   "n"  no effect here.
// "w", "a", "b", "+" and "x" mean what they mean to fopen. Files opened to
// write never follow a symbolic link at their name, and a file of a
// temporary name (Path::GetTemporaryFileName) is created exclusively.
//
// A File is used by one thread at a time; it may live on the stack or be
// shared through SmartPtr. Writing and the stream queries need an open
// stream: without one, Write gives 0, Seek EBADF, Error and Truncate false.
#include "ErrorID.h"
#include "delegate/Obj.h"
#include "threading/UserToken.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

namespace hx::mem {
class MemoryAtomList;
}
namespace hx::platform {
class LockFile;
}

namespace hx::io {

class LocalFile;

// Seek origins, numbered like those of stdio.
enum SEEK_MODE : int {
  SEEK_MODE_BEGIN = 0,
  SEEK_MODE_CURRENT = 1,
  SEEK_MODE_END = 2,
};

class File : public smart_ptr::Obj {
public:
  // For the block-device streams of other parts; File itself does not use it.
  enum AccessMode : int {
    ACCESS_NONE = 0,
    ACCESS_READ = 1,
    ACCESS_WRITE = 2,
    ACCESS_READ_WRITE = 3,
  };

  File();
  File(const std::string& name, const std::string& mode);
  File(const std::string& name, const UserTokenPtr& token, const std::string& mode);
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Closes.
  ~File() override;

  // Closes what the File holds, then opens the name in the mode; true when a
  // stream or a resource is open. An empty mode gives false and changes
  // nothing. On failure the lock file is released and errno tells why
  // (EBUSY: the lock is held by another writer).
  bool Open(const std::string& name, const std::string& mode);
  bool Open(const char* name, const char* mode);
  // The same on behalf of the token's user (when a token is given).
  bool Open(const std::string& name, const UserTokenPtr& token, const std::string& mode);
  // Up to `tries` opens with a random pause of less than `maxPauseMs`
  // between them; hx_CouldNotOpenFile at once when the file is missing after
  // the first try, or logged when every try failed.
  ErrorID LazyOpen(const std::string& name, const std::string& mode, int tries, unsigned maxPauseMs);
  // Opens the stream, taking the lock of `lock` first when it is given.
  FILE* fopen(const std::string& name, const std::string& mode, platform::LockFile* lock) const;
  // Closes the stream or resource and releases the lock; false (logged) when
  // the stream could not be closed. Closing a closed File does nothing.
  bool Close();
  // Releases the lock and forgets the stream without closing it.
  void Detach();
  bool isOpen() const;

  // Each returns the number of bytes moved; a short transfer is logged.
  unsigned Read(void* buffer, unsigned count);
  // Appends up to `count` bytes read from the file to the end of the list.
  unsigned Read(mem::MemoryAtomList& list, unsigned count);
  unsigned Write(const void* bytes, unsigned count);
  unsigned Write(const char* text);
  // Writes the whole list (which stays as it is), stopping at a short write.
  unsigned Write(const mem::MemoryAtomList& list);

  // 0 on success; hx_InvalidOffset for a resource target below 0; the
  // system error number when the stream cannot seek.
  int Seek(std::int64_t offset, SEEK_MODE origin);
  // The position; -1 on failure (logged).
  std::int64_t Tell() const;
  // The length, leaving the position where it was; -1 on failure.
  std::int64_t Length() const;
  bool Eof() const;
  bool Error() const;
  bool Flush();
  // Cuts the file at the current position.
  bool Truncate();
  // The resource's name, or the name of the disk file last opened.
  std::string getName() const;
  // Access time now, modification time `utc`.
  ErrorID setModificationDate(const std::tm& utc);

  // Sets the file's permissions to 0755; hx_CouldNotWriteFile when that
  // fails or is refused (see Path::setAttributes).
  static ErrorID setExecutableFlag(const std::string& name);

private:
  bool openResource(const std::string& name, bool copy, bool copyFlag);

  FILE* mStream = nullptr;
  std::unique_ptr<platform::LockFile> mLock;
  std::unique_ptr<LocalFile> mResource;
  std::string mName;
};

// Moves the bytes after `position` up to the buffer's end one place to the
// left; the last byte keeps its value. Nothing for a position outside the
// buffer.
void RemoveChar(char* buffer, int position, int size);

}  // namespace hx::io
