#include "ftp/private/unix/DropbearProcess.h"

#include "io/Path.h"
#include "io/unix/Folders.h"
#include "log/FullLog.h"
#include "mem/Base64.h"
#include "threading/CommandLineConstructor.h"
#include "threading/UnixTools.h"

#include <openssl/crypto.h>

#include <signal.h>

#include <fstream>
#include <vector>

namespace service {

// Neither error output nor input is piped: the helper logs where the
// program's own error output goes.
DropbearProcess::DropbearProcess() : ManagedProcessBase(false, false) { setListeningAddress("127.0.0.1", 1235); }

DropbearProcess::~DropbearProcess()
{
  deleteFileAndClearString(&mPidFile);
  deleteFileAndClearString(&mKeyFile);
  if (mKillOnDestroy && mPid > 0) ::kill(mPid, SIGKILL);
}

std::string DropbearProcess::executablePath() const
{
  const hx::io::Path path(hx::io::Path::mApplicationDirectory + "/dropbear", true);
  return path.GetCanonicalPath_wo_Separator();
}

hx::ErrorID DropbearProcess::wait(bool doNotBlock)
{
  const hx::ErrorID result = ManagedProcessBase::wait(doNotBlock);
  if (result == hx::NoError) {
    deleteFileAndClearString(&mKeyFile);
    if (mDetach && mExitCode == 0) readPidFile();
  }
  return result;
}

hx::ErrorID DropbearProcess::constructCall(hx::threading::CommandLineConstructor* line)
{
  if (mHostKey.empty()) {
    HX_LOG(hx::LogError) << "Private key not set";
    return hx::hx_WrongParameter;
  }
  std::vector<char> key(mHostKey.size() / 4 * 3 + 4);
  const int length = hx::mem::Base64().decode(mHostKey.data(), static_cast<int>(mHostKey.size()), key.data());
  std::string pattern = hx::platform::temporaryFolder() + cKeyFilePattern;
  const hx::ErrorID written =
      hx::threading::unix_tools::generateTemporaryWithGivenContent(pattern.data(), key.data(), static_cast<unsigned long>(length));
  OPENSSL_cleanse(key.data(), key.size());
  if (written != hx::NoError) {
    HX_LOG(hx::LogError) << "Could not write private key file";
    return written;
  }
  // A file of an earlier run that was not seen to end goes now.
  deleteFileAndClearString(&mKeyFile);
  mKeyFile = pattern;

  std::vector<std::string>& items = line->mItems;
  items.push_back("-r");
  items.push_back(mKeyFile);
  if (!mDetach) {
    items.push_back("-F");
  } else {
    std::string pidPattern = hx::platform::temporaryFolder() + cPidFilePattern;
    const hx::ErrorID reserved = hx::threading::unix_tools::randomFilename(pidPattern.data());
    if (reserved != hx::NoError) return reserved;
    deleteFileAndClearString(&mPidFile);
    mPidFile = pidPattern;
    items.push_back("-P");
    items.push_back(mPidFile);
  }
  items.push_back("-p");
  items.push_back(interface() + ":" + std::to_string(port()));
  items.push_back("-E");
  return hx::NoError;
}

bool DropbearProcess::setEnvironmentVariableForPassword(const std::string& password)
{
  return setEnvironmentEntry(cPasswordVariable, password);
}

void DropbearProcess::readPidFile()
{
  std::ifstream in(mPidFile);
  long pid = 0;
  if (in && (in >> pid) && pid > 0 && pid <= 0x7fffffff) mPid = static_cast<int>(pid);
}

}  // namespace service
