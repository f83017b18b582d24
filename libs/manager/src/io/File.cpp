#include "io/File.h"

#include "OsErrorMap.h"
#include "io/LocalFile.h"
#include "io/Path.h"
#include "io/TemporaryName.h"
#include "io/unix/FileSystemCalls.h"
#include "io/unix/LockFile.h"
#include "log/FullLog.h"
#include "mem/MemoryAtomList.h"
#include "razad_rand.h"
#include "threading/ThreadObj.h"

#include <cerrno>
#include <unistd.h>

namespace hx::io {
namespace {

// Takes the character after the first `letter` out of the mode when it is a
// copy mark; false when it is none. `flag` tells "*" from "#".
bool takeCopyMark(std::string& mode, size_t letter, bool& flag)
{
  if (letter == std::string::npos || letter + 1 >= mode.size()) return false;
  const char mark = mode[letter + 1];
  if (mark != '#' && mark != '*') return false;
  flag = mark == '*';
  mode.erase(letter + 1, 1);
  return true;
}

void eraseAll(std::string& text, char c)
{
  for (size_t at = text.find(c); at != std::string::npos; at = text.find(c)) text.erase(at, 1);
}

}  // namespace

File::File() = default;

File::File(const std::string& name, const std::string& mode)
{
  Open(name, mode);
}

File::File(const std::string& name, const UserTokenPtr& token, const std::string& mode)
{
  Open(name, token, mode);
}

File::~File()
{
  Close();
}

bool File::Open(const char* name, const char* mode)
{
  return Open(std::string(name ? name : ""), std::string(mode ? mode : ""));
}

bool File::Open(const std::string& name, const UserTokenPtr& token, const std::string& mode)
{
  if (!token) return Open(name, mode);
  token->ImpersonateToken();
  const bool opened = Open(name, mode);
  UserToken::RevertToSelf();
  return opened;
}

bool File::Open(const std::string& name, const std::string& givenMode)
{
  if (givenMode.empty()) return false;
  Close();
  std::string mode = givenMode;
  bool copy = false;
  bool copyFlag = false;
  const size_t read = mode.find('r');
  if (takeCopyMark(mode, read, copyFlag)) copy = true;
  const size_t fallback = mode.find('h');
  if (fallback != std::string::npos) {
    mode[fallback] = 'r';
    if (takeCopyMark(mode, fallback, copyFlag)) copy = true;
  }
  const bool resourceFirst = read != std::string::npos && fallback == std::string::npos;
  const std::uint64_t resourceSize =
      (read != std::string::npos || fallback != std::string::npos) ? LocalFile::Exists(name) : 0;
  if (resourceSize > 0 && resourceFirst) return openResource(name, copy, copyFlag);

  if (mode.find('e') != std::string::npos) {
    eraseAll(mode, 'e');
    mLock = std::make_unique<platform::LockFile>();
  }
  eraseAll(mode, 'n');
  std::string opened = name;
  mStream = fopen(name, mode, mLock.get());
  if (!mStream && copy) {
    const std::string cached = Path::mTempDirectory + Path(name, true).GetFile();
    if (Path(cached, true).Length() == static_cast<std::int64_t>(resourceSize)) {
      opened = cached;
      mStream = fopen(cached, mode, mLock.get());
    }
  }
  if (mStream) {
    mName = opened;
    return true;
  }
  const int error = errno;
  mLock.reset();
  errno = error;
  if (resourceSize > 0) return openResource(name, copy, copyFlag);
  return false;
}

bool File::openResource(const std::string& name, bool copy, bool copyFlag)
{
  if (!copy) {
    auto resource = std::make_unique<LocalFile>();
    if (resource->Open(name) != NoError) return false;
    mResource = std::move(resource);
    return true;
  }
  Close();
  const auto cached = LocalFile::Cache(name, copyFlag);
  mStream = cached.first;
  mName = cached.second;
  return mStream != nullptr;
}

FILE* File::fopen(const std::string& name, const std::string& mode, platform::LockFile* lock) const
{
  if (lock && !lock->acquire(name + ".lock")) return nullptr;
  // A temporary name is new by its nature: an entry of that name that is
  // already there was put there by somebody else.
  const bool mustCreate = !mode.empty() && mode[0] == 'w' && isTemporaryFileName(name);
  return platform::openStream(name, mode, mustCreate);
}

ErrorID File::LazyOpen(const std::string& name, const std::string& mode, int tries, unsigned maxPauseMs)
{
  razad_rand random = razad_rand::create();
  for (int i = 0; i < tries; ++i) {
    if (Open(name, mode)) return NoError;
    if (i == 0 && !(Path(name, true).getAttributes() & (ATTR_FILE | ATTR_DIRECTORY))) return hx_CouldNotOpenFile;
    threading::Sleep(maxPauseMs > 0 ? static_cast<unsigned>(random.getRand() % maxPauseMs) : 0);
  }
  HX_LOG(LogError) << "could not open : \"" << name << "\"";
  return hx_CouldNotOpenFile;
}

bool File::Close()
{
  if (mResource) {
    mResource->Close();
    mResource.reset();
    Detach();
    return true;
  }
  if (mStream && ::fclose(mStream) != 0) {
    HX_LOG(LogError) << "can't close file '" << mName << "'";
    Detach();
    return false;
  }
  Detach();
  return true;
}

void File::Detach()
{
  if (!mResource) mStream = nullptr;
  if (mLock) {
    mLock->release();
    mLock.reset();
  }
}

bool File::isOpen() const
{
  return mResource ? mResource->isOpen() : mStream != nullptr;
}

unsigned File::Read(void* buffer, unsigned count)
{
  if (count == 0) return 0;
  if (mResource) return mResource->Read(buffer, count);
  if (!mStream) return 0;
  const size_t read = ::fread(buffer, 1, count, mStream);
  if (read < count && ::ferror(mStream)) {
    HX_LOG(LogError) << "Read error on file '" << mName << "'";
  }
  return static_cast<unsigned>(read);
}

unsigned File::Read(mem::MemoryAtomList& list, unsigned count)
{
  const std::uint32_t before = list.size();
  list.push_back(count);
  const std::uint32_t added = list.size() - before;
  // The room starts `before` bytes into the list.
  mem::MemoryAtomList::iterator at = list.begin();
  at += before;
  unsigned done = 0;
  for (mem::MemoryAtom* atom = at.atom(); atom && done < added; atom = atom->mNext.get()) {
    const std::uint32_t offset = atom == at.atom() ? at.offset() : 0;
    if (offset >= atom->mLength) continue;
    unsigned room = atom->mLength - offset;
    if (room > added - done) room = added - done;
    const unsigned read = Read(atom->mData + offset, room);
    done += read;
    if (read < room) break;
  }
  list.pop_back(added - done);
  return done;
}

unsigned File::Write(const void* bytes, unsigned count)
{
  if (count == 0 || !mStream) return 0;
  const size_t written = ::fwrite(bytes, 1, count, mStream);
  if (written < count) {
    HX_LOG(LogError) << "Write error on file '" << mName << "'";
  }
  return static_cast<unsigned>(written);
}

unsigned File::Write(const char* text)
{
  return text ? Write(text, static_cast<unsigned>(std::char_traits<char>::length(text))) : 0;
}

unsigned File::Write(const mem::MemoryAtomList& list)
{
  unsigned done = 0;
  for (mem::MemoryAtom* atom = list.first(); atom; atom = atom->mNext.get()) {
    if (atom->mLength == 0) continue;
    const unsigned written = Write(atom->mData, atom->mLength);
    done += written;
    if (written < atom->mLength) break;
  }
  return done;
}

int File::Seek(std::int64_t offset, SEEK_MODE origin)
{
  if (mResource) return mResource->Seek(offset, origin);
  if (!mStream) return EBADF;
  errno = 0;
  if (::fseeko(mStream, static_cast<off_t>(offset), origin) != 0) return errno ? errno : EINVAL;
  return 0;
}

std::int64_t File::Tell() const
{
  if (mResource) return mResource->position();
  if (!mStream) return -1;
  const std::int64_t position = ::ftello(mStream);
  if (position < 0) {
    HX_LOG(LogError) << "Can't find current position in file '" << mName << "'";
    return -1;
  }
  return position;
}

std::int64_t File::Length() const
{
  if (mResource) return static_cast<std::int64_t>(mResource->size());
  if (!mStream) return -1;
  const std::int64_t position = Tell();
  if (position < 0) return -1;
  errno = 0;
  if (::fseeko(mStream, 0, SEEK_END) != 0 && errno != 0) return -1;
  const std::int64_t length = Tell();
  ::fseeko(mStream, static_cast<off_t>(position), SEEK_SET);
  return length;
}

bool File::Eof() const
{
  if (mResource) return mResource->position() < 0 || static_cast<std::uint64_t>(mResource->position()) >= mResource->size();
  return !mStream || ::feof(mStream) != 0;
}

bool File::Error() const
{
  if (mResource || !mStream) return false;
  return ::ferror(mStream) != 0;
}

bool File::Flush()
{
  if (mResource || !mStream) return true;
  if (::fflush(mStream) != 0) {
    HX_LOG(LogError) << "failed to flush the file '" << mName << "'";
    return false;
  }
  return true;
}

bool File::Truncate()
{
  if (mResource || !mStream) return false;
  if (!Flush()) return false;
  const std::int64_t position = Tell();
  return position >= 0 && ::ftruncate(::fileno(mStream), static_cast<off_t>(position)) == 0;
}

std::string File::getName() const
{
  return mResource ? mResource->name() : mName;
}

ErrorID File::setModificationDate(const std::tm& utc)
{
  if (mResource) {
    HX_LOG(LogError) << "Not supported for local files";
    return hx_CouldNotOpenFile;
  }
  errno = 0;
  if (platform::setModificationTime(mName, utc) == 0) return NoError;
  return getLastError();
}

ErrorID File::setExecutableFlag(const std::string& name)
{
  const std::string path = Path(name, true).GetCanonicalPath_wo_Separator();
  return platform::changeMode(path, 07777, 0755) == NoError ? NoError : hx_CouldNotWriteFile;
}

void RemoveChar(char* buffer, int position, int size)
{
  if (!buffer || position < 0 || position >= size) return;
  for (int i = position; i + 1 < size; ++i) buffer[i] = buffer[i + 1];
}

}  // namespace hx::io
