#include "threading/ManagedProcessBase.h"

#include "io/Path.h"
#include "log/FullLog.h"
#include "threading/CommandLineConstructor.h"
#include "threading/LogonSession.h"
#include "threading/ProcessOptions.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hx::threading {
namespace {

constexpr char cWatchrunName[] = "watchrun";
constexpr char cHelperDesktop[] = "WinSta0\\Default";

std::mutex& watchrunFolderLock()
{
  static std::mutex lock;
  return lock;
}

std::string& watchrunFolder()
{
  static std::string folder;
  return folder;
}

std::atomic<unsigned> gKillGracePeriodMs{ManagedProcessBase::cKillGracePeriodMs};

// The exit status of a wait: bits 8 to 15, or 128 plus the signal number
// when a signal ended the process (its status bits would read as success).
int exitCodeOf(int status)
{
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return (status >> 8) & 0xff;
}

}  // namespace

ManagedProcessBase::ManagedProcessBase(bool captureStdErr, bool feedStdIn)
    : mCaptureStdErr(captureStdErr), mFeedStdIn(feedStdIn)
{
  if (!(io::Path(watchrunExecutablePath(), true).getAttributes() & io::ATTR_EXISTS)) {
    HX_LOG(LogError) << "Watchrun doesn't exist!";
  }
}

ManagedProcessBase::~ManagedProcessBase()
{
  if (mState == RUNNING) endRunning();
}

bool ManagedProcessBase::executableExists() const
{
  return (io::Path(executablePath(), true).getAttributes() & io::ATTR_EXISTS) != 0;
}

ErrorID ManagedProcessBase::run()
{
  CommandLineConstructor line(watchrunExecutablePath());
  line.mItems.push_back(executablePath());
  const ErrorID built = constructCall(&line);
  if (built != NoError) return built;

  ProcessOptions options("", "", CreationFlagsDefault, CurrentSessionId, cHelperDesktop, "", "", "", "",
                         ElevationTypeDefault, 0, 0, 0);
  options.mConsoleSession = InvalidSessionId;
  // The supervisor is the program; its arguments are the helper path and the
  // helper's own arguments, each exactly as the items hold it.
  options.setArguments(line.mItems);
  options.setEnvironmentEntries(mEnvironment);

  mStdErrPipe.close();
  mStdInPipe.close();
  bool pipesOpen = true;
  if (mCaptureStdErr) pipesOpen = mStdErrPipe.open();
  if (mFeedStdIn && pipesOpen) pipesOpen = mStdInPipe.open();
  ErrorID started = hx_CouldNotExecuteProcess;
  if (pipesOpen) {
    options.setHandles(mFeedStdIn ? mStdInPipe.readEnd() : posix::SpawnOptions::kInheritHandle,
                       posix::SpawnOptions::kInheritHandle,
                       mCaptureStdErr ? mStdErrPipe.writeEnd() : posix::SpawnOptions::kInheritHandle);
    started = mChildProcess.executeProcess(options);
  }
  // The child has its own copies now. Without the parent's, the error output
  // ends when the child's does, and a write to an input nobody reads any
  // more fails instead of filling the buffer.
  mStdErrPipe.closeWriteEnd();
  mStdInPipe.closeReadEnd();
  mState = started == NoError ? RUNNING : START_FAILED;
  return started;
}

ErrorID ManagedProcessBase::wait(bool doNotBlock)
{
  if (mState != RUNNING) return sl_WrongState;
  const pid_t ended = mChildProcess.wait(!doNotBlock);
  if (ended < 0) return hx_ProcessDoesNotExists;
  if (ended == 0) return hx_ServiceAlreadyRunning;
  if (mCaptureStdErr) readAndCloseStdErr();
  mExitCode = exitCodeOf(mChildProcess.exitStatus());
  mState = ENDED;
  return NoError;
}

ErrorID ManagedProcessBase::kill()
{
  if (mState != RUNNING) return sl_WrongState;
  endRunning();
  return NoError;
}

void ManagedProcessBase::endRunning()
{
  // A child collected elsewhere is gone, and its id may name another process.
  const pid_t pid = mChildProcess.getpid();
  if (pid > 0 && !mChildProcess.collected()) ::kill(pid, SIGTERM);
  if (mCaptureStdErr) readAndCloseStdErr();
  mState = ENDED;
  mChildProcess.collectInBackground(gKillGracePeriodMs.load());
}

bool ManagedProcessBase::setEnvironmentEntry(const std::string& name, const std::string& value)
{
  if (name.empty() || name.find_first_of(std::string("=\0", 2)) != std::string::npos ||
      value.find('\0') != std::string::npos)
    return false;
  const std::string prefix = name + "=";
  for (auto& entry : mEnvironment) {
    if (entry.compare(0, prefix.size(), prefix) == 0) {
      entry = prefix + value;
      return true;
    }
  }
  mEnvironment.push_back(prefix + value);
  return true;
}

std::string ManagedProcessBase::watchrunExecutablePath() const
{
  std::string folder;
  {
    std::lock_guard<std::mutex> guard(watchrunFolderLock());
    folder = watchrunFolder();
  }
  if (folder.empty()) folder = io::Path::mApplicationDirectory;
  if (folder.empty()) folder = io::getApplicationDirectory();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return io::Path(folder + cWatchrunName, true).GetCanonicalPath_wo_Separator();
}

void ManagedProcessBase::setWatchrunFolder(const std::string& folder)
{
  std::lock_guard<std::mutex> guard(watchrunFolderLock());
  watchrunFolder() = folder;
}

void ManagedProcessBase::setKillGracePeriod(unsigned ms)
{
  gKillGracePeriodMs.store(ms == 0 ? cKillGracePeriodMs : ms);
}

void ManagedProcessBase::readAndCloseStdErr()
{
  mStdErrPipe.closeWriteEnd();
  std::string text;
  const int fd = mStdErrPipe.readEnd();
  if (fd >= 0) {
    // Whatever is there now: a helper that left a process of its own behind
    // may keep the pipe open, and that must not make this wait.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    char piece[cStdErrReadBytes];
    for (;;) {
      const ssize_t got = ::read(fd, piece, sizeof piece);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      text.append(piece, static_cast<size_t>(got));
    }
  }
  mStdErrText = text;
}

ErrorID ManagedProcessBase::writeToProcess(const std::string& text)
{
  if (mState != RUNNING) return sl_WrongState;
  const int fd = mStdInPipe.writeEnd();
  if (fd < 0) return hx_CouldNotWriteFile;
  ssize_t written;
  do {
    written = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  } while (written < 0 && errno == EINTR);
  return written == static_cast<ssize_t>(text.size()) ? NoError : hx_CouldNotWriteFile;
}

void ManagedProcessBase::deleteFileAndClearString(std::string* path)
{
  if (!path || path->empty()) return;
  if (::unlink(path->c_str()) != 0) {
    HX_LOG(LogError) << "Could not delete " << *path;
  }
  path->clear();
}

}  // namespace hx::threading
