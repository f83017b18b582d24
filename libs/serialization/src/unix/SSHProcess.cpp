#include "unix/SSHProcess.h"

#include "io/unix/Folders.h"
#include "log/FullLog.h"
#include "threading/CommandLineConstructor.h"
#include "threading/UnixTools.h"
#include "time/Clock.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace sl {
namespace {

std::mutex& executableLock()
{
  static std::mutex lock;
  return lock;
}

std::string& executableOverride()
{
  static std::string path;
  return path;
}

// ssh reads an argument that begins with "-" as an option wherever it
// stands, and a value with blanks, quotes or control characters is never a
// host or login name; such values may come from peers (forwarding targets).
bool unsafeForSsh(const std::string& value)
{
  if (!value.empty() && value.front() == '-') return true;
  for (unsigned char c : value) {
    if (c < 0x20 || c == 0x7f || c == ' ' || c == '"' || c == '\'' || c == '`') return true;
  }
  return false;
}

}  // namespace

std::string SSHProcess::ListeningSetting::toString() const
{
  std::string text;
  if (!mBindAddress.empty()) text = mBindAddress + ":";
  return text + std::to_string(mPort);
}

std::string SSHProcess::ForwardingSetting::toString() const
{
  return mListen.toString() + ":" + mTargetHost + ":" + std::to_string(mTargetPort);
}

SSHProcess::SSHProcess() : ManagedProcessBase(true, false) {}

SSHProcess::~SSHProcess()
{
  deleteKeyFile();
  deleteServerPublicKeyFile();
  if (mControlMaster) deleteControlSocket();
}

std::string SSHProcess::executablePath() const
{
  std::lock_guard<std::mutex> guard(executableLock());
  return executableOverride().empty() ? std::string(cDefaultExecutable) : executableOverride();
}

void SSHProcess::setExecutable(const std::string& path)
{
  std::lock_guard<std::mutex> guard(executableLock());
  executableOverride() = path;
}

std::string SSHProcess::temporaryFolder()
{
  const std::string folder = hx::platform::temporaryFolder();
  const size_t socketBytes = folder.size() + sizeof cControlSocketPattern - 1 + cSocketNameReserve + 1;
  return socketBytes <= cSunPathBytes ? folder : std::string("/tmp/");
}

hx::ErrorID SSHProcess::checkParameters() const
{
  struct Value {
    const char* what;
    const std::string* text;
    bool used;
  };
  const Value values[] = {
      {"host", &mHost, true},
      {"user", &mUser, !mUser.empty()},
      {"local forwarding target host", &mLocalForwarding.mTargetHost, mLocalForwarding.mListen.mPort != 0},
      {"remote forwarding target host", &mRemoteForwarding.mTargetHost, mRemoteForwarding.mListen.mPort != 0},
  };
  for (const auto& value : values) {
    if (value.used && unsafeForSsh(*value.text)) {
      HX_LOG(hx::LogError) << "Refusing the ssh " << value.what
                       << ": it begins with '-' or holds whitespace, a quote or a control character";
      return hx::hx_WrongParameter;
    }
  }
  return hx::NoError;
}

hx::ErrorID SSHProcess::constructCall(hx::threading::CommandLineConstructor* line)
{
  if (mHost.empty()) {
    HX_LOG(hx::LogError) << "No host given";
    return hx::hx_WrongParameter;
  }
  const hx::ErrorID checked = checkParameters();
  if (checked != hx::NoError) return checked;
  if (!mClientPrivateKey.empty()) generateKeyFile();
  if (!mServerPublicKey.empty()) generateServerPublicKeyfile();
  if (mControlMaster) setControlSocketIfNotYetSet();
  constructCommandLineInto(line);
  return hx::NoError;
}

void SSHProcess::constructCommandLineInto(hx::threading::CommandLineConstructor* line) const
{
  std::vector<std::string>& items = line->mItems;
  if (!mKeyFilePath.empty()) items.insert(items.end(), {"-i", mKeyFilePath});
  items.insert(items.end(), {"-o", "BatchMode=yes", "-o", "PasswordAuthentication=no"});
  if (!mUser.empty()) items.push_back("-oUser=" + mUser);
  if (mNoCommand) items.push_back("-N");
  if (mBackground) items.push_back("-f");
  if (mPort != 22) items.insert(items.end(), {"-p", std::to_string(mPort)});
  if (mControlMaster) {
    items.insert(items.end(), {"-M", "-o", "ClearAllForwardings=yes", "-o", "ServerAliveInterval=7"});
    if (mControlSocketPath.empty()) {
      HX_LOG(hx::LogError) << "Bad: Being control master, but no control socket set";
    }
  } else {
    items.insert(items.end(), {"-o", "ExitOnForwardFailure=yes"});
  }
  if (!mControlSocketPath.empty()) items.insert(items.end(), {"-S", mControlSocketPath});
  if (mDynamicForwarding.mPort != 0) items.insert(items.end(), {"-D", mDynamicForwarding.toString()});
  if (mLocalForwarding.mListen.mPort != 0) items.insert(items.end(), {"-L", mLocalForwarding.toString()});
  if (mRemoteForwarding.mListen.mPort != 0) items.insert(items.end(), {"-R", mRemoteForwarding.toString()});
  if (!mKnownHostsFilePath.empty()) items.insert(items.end(), {"-o", "UserKnownHostsFile=" + mKnownHostsFilePath});
  if (mNoHostIpCheck) items.insert(items.end(), {"-o", "CheckHostIP=no"});
  items.push_back(mHost);
  if (!mCommand.empty()) items.push_back(mCommand);
}

void SSHProcess::writeTemporary(const char* pattern, const std::string& content, std::string* path)
{
  std::string name = temporaryFolder() + pattern;
  path->clear();
  if (hx::threading::unix_tools::generateTemporaryWithGivenContent(name.data(), content.data(), content.size()) !=
      hx::NoError) {
    HX_LOG(hx::LogError) << "Very bad, cannot create key file";
    return;
  }
  *path = name;
}

void SSHProcess::generateKeyFile() { writeTemporary(cKeyFilePattern, mClientPrivateKey, &mKeyFilePath); }

void SSHProcess::generateServerPublicKeyfile()
{
  writeTemporary(cKnownHostsPattern, mServerPublicKey, &mKnownHostsFilePath);
}

void SSHProcess::setControlSocketIfNotYetSet()
{
  if (!mControlSocketPath.empty()) return;
  std::string name = temporaryFolder() + cControlSocketPattern;
  // randomFilename creates the file exclusively, closes and deletes it, and
  // logs "Could not delete temporary file" itself when only deleting fails.
  if (hx::threading::unix_tools::randomFilename(name.data()) != hx::NoError) {
    HX_LOG(hx::LogError) << "Could not generate socket file";
    return;
  }
  mControlSocketPath = name;
}

void SSHProcess::deleteKeyFile() { deleteFileAndClearString(&mKeyFilePath); }

void SSHProcess::deleteServerPublicKeyFile() { deleteFileAndClearString(&mKnownHostsFilePath); }

void SSHProcess::deleteControlSocket()
{
  // ssh removes its socket when the master ends normally; a name that is
  // already gone needs no line in the log.
  if (!mControlSocketPath.empty() && !hx::threading::unix_tools::socketExists(mControlSocketPath)) {
    mControlSocketPath.clear();
    return;
  }
  deleteFileAndClearString(&mControlSocketPath);
}

hx::ErrorID SSHProcess::socketGuards() const
{
  if (mState != RUNNING) {
    HX_LOG(hx::LogError) << "Bad state";
    return hx::sl_WrongState;
  }
  if (mControlSocketPath.empty()) {
    HX_LOG(hx::LogError) << "No control socket set";
    return hx::hx_NotInitialized;
  }
  return hx::NoError;
}

hx::ErrorID SSHProcess::controlSocketExists() const
{
  const hx::ErrorID guarded = socketGuards();
  if (guarded != hx::NoError) return guarded;
  return hx::threading::unix_tools::socketExists(mControlSocketPath) ? hx::NoError : hx::hx_FileDoesNotExists;
}

hx::ErrorID SSHProcess::waitForControlSocket(int limitMs) const
{
  const hx::ErrorID guarded = socketGuards();
  if (guarded != hx::NoError) return guarded;
  const std::uint64_t start = hx::time::time_ms();
  while (!hx::threading::unix_tools::socketExists(mControlSocketPath)) {
    if (hx::time::time_ms() - start > static_cast<std::uint64_t>(limitMs < 0 ? 0 : limitMs)) return hx::sl_TimeOut;
    std::this_thread::sleep_for(std::chrono::milliseconds(cSocketPollMs));
  }
  return hx::NoError;
}

hx::ErrorID SSHProcess::sshError() const
{
  static const struct {
    const char* text;
    hx::ErrorID error;
  } cRows[] = {
      {"Could not resolve hostname", hx::sl_ServerNotFound},
      {"Connection refused", hx::sl_ConnectionRefused},
      {"Permission denied", hx::sl_WrongSSHTunnelCredentials},
      {"Connection closed by remote host", hx::sl_DisconnectByServer},
      {"Connection timed out", hx::sl_TimeOut},
      {"Host key verification failed", hx::sl_ServerCertificateCorrupted},
  };
  if (mStdErrText.empty()) return hx::NoError;
  for (const auto& row : cRows)
    if (mStdErrText.find(row.text) != std::string::npos) return row.error;
  return hx::hx_UnknownOsNetworkError;
}

}  // namespace sl
