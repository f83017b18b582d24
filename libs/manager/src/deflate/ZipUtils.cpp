#include "deflate/ZipUtils.h"

#include "OsErrorMap.h"
#include "io/Path.h"
#include "io/unix/PosixFiles.h"
#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hx::deflate {
namespace {

// Entry names are read into a buffer of this size, so at most 255 bytes.
constexpr unsigned kNameBuffer = 256;
constexpr unsigned kCommentBuffer = 1024;
// Entries are read in pieces, so an announced size never allocates more
// than the bytes that really come out of the archive.
constexpr unsigned kReadPiece = 64 * 1024;
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0666;
constexpr mode_t kExecutableMode = 0755;
constexpr unsigned long kExecuteBits = 0111;

ErrorID code(int minizipResult) { return static_cast<ErrorID>(minizipResult); }

struct Entry {
  unz_file_info info{};
  std::string name;
  // False when the stored name is longer than the buffer.
  bool nameComplete = true;
};

int readEntry(unzFile archive, Entry& entry)
{
  char name[kNameBuffer] = {};
  const int rc = unzGetCurrentFileInfo(archive, &entry.info, name, kNameBuffer, nullptr, 0, nullptr, 0);
  if (rc != UNZ_OK) return rc;
  const std::size_t length = std::min<uLong>(entry.info.size_filename, kNameBuffer - 1);
  entry.name.assign(name, length);
  entry.nameComplete = entry.info.size_filename < kNameBuffer;
  return UNZ_OK;
}

// Opens the current entry, reads its announced size into data and closes
// it. The close result (a checksum mismatch among them) is the result
// when the whole size was read.
int readEntryBytes(unzFile archive, uLong size, std::string& data)
{
  int rc = unzOpenCurrentFile(archive);
  if (rc != UNZ_OK) return rc;
  data.clear();
  uLong remaining = size;
  while (remaining > 0) {
    const unsigned piece = static_cast<unsigned>(std::min<uLong>(remaining, kReadPiece));
    const std::size_t old = data.size();
    data.resize(old + piece);
    const int got = unzReadCurrentFile(archive, data.data() + old, piece);
    data.resize(old + static_cast<std::size_t>(std::max(got, 0)));
    if (got <= 0) {
      unzCloseCurrentFile(archive);
      // The entry ended before its announced size: a damaged archive.
      return got < 0 ? got : UNZ_BADZIPFILE;
    }
    remaining -= static_cast<uLong>(got);
  }
  return unzCloseCurrentFile(archive);
}

class Descriptor {
public:
  explicit Descriptor(int fd = -1) : mFd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(-1); }
  int get() const { return mFd; }
  bool valid() const { return mFd >= 0; }
  void reset(int fd)
  {
    if (mFd >= 0) ::close(mFd);
    mFd = fd;
  }
  // Closes and reports whether the close succeeded.
  bool close()
  {
    const int fd = mFd;
    mFd = -1;
    return ::close(fd) == 0;
  }

private:
  int mFd;
};

// The components of an entry name below the target folder ("" and "."
// dropped); false for a name that would lead outside it or cannot be a name.
bool entryComponents(const std::string& name, std::vector<std::string>& components)
{
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) return false;
  std::string::size_type start = 0;
  while (start <= name.size()) {
    const std::string::size_type end = std::min(name.find('/', start), name.size());
    const std::string component = name.substr(start, end - start);
    if (component == "..") return false;
    if (!component.empty() && component != ".") components.push_back(component);
    start = end + 1;
  }
  return true;
}

// Opens the folder below `base` without following a link; with create a
// missing one is made first. The errno of the failure otherwise.
int openFolderBelow(int base, const std::string& name, bool create)
{
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(base, name.c_str(), flags);
  if (fd < 0 && errno == ENOENT && create) {
    if (::mkdirat(base, name.c_str(), kFolderMode) != 0 && errno != EEXIST) return -1;
    fd = ::openat(base, name.c_str(), flags);
  }
  return fd;
}

bool writeAll(int fd, const std::string& data)
{
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

ErrorID extractEntry(const std::string& targetFolder, unzFile archive, bool createFolders, bool overwrite)
{
  Entry entry;
  if (const int rc = readEntry(archive, entry); rc != UNZ_OK) return code(rc);
  if (!entry.nameComplete) return hx_PathNameToLong;
  std::vector<std::string> components;
  if (!entryComponents(entry.name, components)) return hx_WrongName;
  const bool isFolder = entry.name.back() == '/';
  if (!isFolder && components.empty()) return hx_WrongName;

  Descriptor folder(::open(targetFolder.empty() ? "." : targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid() && createFolders && !targetFolder.empty()) {
    if (const ErrorID rc = hx::io::posix::createFolders(targetFolder, kFolderMode); rc != NoError) return rc;
    folder.reset(::open(targetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (!folder.valid()) {
    if (isFolder && !createFolders) return NoError;
    return createFolders ? getLastError(hx_CouldNotWriteFile) : hx_CouldNotWriteFile;
  }
  // Down to the entry's folder; no link on the way is followed, so nothing
  // lands outside the target folder.
  const std::size_t folders = isFolder ? components.size() : components.size() - 1;
  for (std::size_t i = 0; i < folders; ++i) {
    const int fd = openFolderBelow(folder.get(), components[i], createFolders);
    if (fd < 0) {
      if (isFolder && !createFolders) return NoError;
      return createFolders ? getLastError(hx_CouldNotWriteFile) : hx_CouldNotWriteFile;
    }
    folder.reset(fd);
  }
  if (isFolder) return NoError;

  const std::string& fileName = components.back();
  struct stat st {};
  const bool exists = ::fstatat(folder.get(), fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !overwrite) return NoError;

  std::string data;
  if (entry.info.uncompressed_size > 0) {
    if (const int rc = readEntryBytes(archive, entry.info.uncompressed_size, data); rc != UNZ_OK) return code(rc);
  }
  // A new file takes the place of the old entry, so a link or a second
  // name of another file there is never written through.
  if (exists && !S_ISDIR(st.st_mode)) ::unlinkat(folder.get(), fileName.c_str(), 0);
  Descriptor file(
      ::openat(folder.get(), fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
  if (!file.valid() || !writeAll(file.get(), data)) return hx_CouldNotWriteFile;
  if (isExecutable(entry.info) && ::fchmod(file.get(), kExecutableMode) != 0) return hx_CouldNotWriteFile;
  return file.close() ? NoError : hx_CouldNotWriteFile;
}

}  // namespace

ErrorID unzipFile(hx::mem::MemoryAtomList& out, unzFile& archive)
{
  Entry entry;
  if (const int rc = readEntry(archive, entry); rc != UNZ_OK) return code(rc);
  if (entry.info.uncompressed_size == 0) return NoError;
  std::string data;
  const int rc = readEntryBytes(archive, entry.info.uncompressed_size, data);
  if (rc != UNZ_OK && data.size() != entry.info.uncompressed_size) return code(rc);
  out.push_back(data.data(), static_cast<unsigned>(data.size()));
  return code(rc);
}

ErrorID unzipFile(const std::string& targetFolder, unzFile& archive, bool createFolders, bool overwrite)
{
  return extractEntry(targetFolder, archive, createFolders, overwrite);
}

ErrorID unzip(const std::string& targetFolder, unzFile& archive, bool, bool overwrite)
{
  int rc = unzGoToFirstFile(archive);
  if (rc != UNZ_OK) return NoError;
  ErrorID first = NoError;
  do {
    hx::merge(&first, extractEntry(targetFolder, archive, true, overwrite));
    rc = unzGoToNextFile(archive);
  } while (rc == UNZ_OK);
  if (rc != UNZ_END_OF_LIST_OF_FILE) hx::merge(&first, code(rc));
  return first;
}

bool contains(unzFile& archive, const std::string& name)
{
  if (unzGoToFirstFile(archive) != UNZ_OK) return false;
  do {
    Entry entry;
    if (readEntry(archive, entry) == UNZ_OK && entry.nameComplete && entry.name == name) return true;
  } while (unzGoToNextFile(archive) == UNZ_OK);
  return false;
}

ErrorID zipFile(::zipFile& archive, const std::string& prefix, const std::string& path)
{
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return hx_FileDoesNotExists;
  // The file is opened before the entry, so a file that cannot be read
  // leaves no empty entry behind.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid() || ::fstat(file.get(), &st) != 0) return hx_CouldNotOpenFile;

  zip_fileinfo info{};
  std::tm local{};
  localtime_r(&st.st_mtime, &local);
  info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
  // Years since 1980, the start of the archive's calendar; earlier dates
  // become 1980.
  info.tmz_date.tm_year = static_cast<uInt>(std::max(local.tm_year - 80, 0));

  const std::string name = prefix + hx::io::Path(path, true).GetFile();
  const int opened = zipOpenNewFileInZip(archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                         Z_DEFAULT_COMPRESSION);
  if (opened != ZIP_OK) return code(opened);

  ErrorID rc = NoError;
  std::vector<char> buffer(kReadPiece);
  while (rc == NoError) {
    const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) rc = hx_CouldNotReadFile;
    if (n <= 0) break;
    if (const int written = zipWriteInFileInZip(archive, buffer.data(), static_cast<unsigned>(n)); written != ZIP_OK)
      rc = code(written);
  }
  const int closed = zipCloseFileInZip(archive);
  return rc != NoError ? rc : code(closed);
}

std::string getCommentString(unzFile& archive)
{
  if (!archive) return {};
  char comment[kCommentBuffer];
  const int n = unzGetGlobalComment(archive, comment, kCommentBuffer);
  return n > 0 ? std::string(comment, static_cast<std::size_t>(std::min<int>(n, kCommentBuffer))) : std::string();
}

bool isZipContainer(const std::string& bytes)
{
  if (bytes.size() < 4) return false;
  const auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  return (b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24) == 0x04034b50u;
}

bool isExecutable(const unz_file_info& info) { return ((info.external_fa >> 16) & kExecuteBits) != 0; }

}  // namespace hx::deflate
