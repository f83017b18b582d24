#pragma once
// An application folder of the test's own (<test folder>/app/) with the
// SFTP server helper "dropbear" in it, started through the build tree's
// watchrun: the stand-in (sftp_test_helper, whose mode and record file are
// set through its environment; see sftp_test_helper/TestSftpHelper.cpp) or
// the real helper. Without a helper the executable is missing.
//
// Unless asked not to, the user's host key is laid beforehand from a key of
// the tests (a new 3072-bit key takes seconds on a loaded machine).
#include "TestFolders.h"
#include "ftp/private/HostKey.h"
#include "support/FileTesting.h"
#include "io/Path.h"
#include "support/HelperRecord.h"
#include "threading/ManagedProcessBase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace service::testing {

// True when something is at the path (a link followed).
inline bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

class SftpHelperTree : public HelperRecord {
public:
  explicit SftpHelperTree(bool withHelper = true, const std::string& mode = "listen",
                          const std::string& executable = SFTP_TEST_HELPER_EXE, bool layHostKey = true)
      : mPreviousAppFolder(hx::io::Path::mApplicationDirectory)
  {
    if (layHostKey) {
      const std::string key = service::ftp::HostKey::defaultPath();
      const std::string folder = key.substr(0, key.rfind('/'));
      ::mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0700);
      ::mkdir(folder.c_str(), 0700);
      norvale::testing::writeFile(key, norvale::testing::readFile(SFTP_TEST_HOST_KEY), 0600);
    }
    appFolder = norvale::testing::testFolder() + "/app";
    ::mkdir(appFolder.c_str(), 0700);
    helperPath = appFolder + "/dropbear";
    ::unlink(helperPath.c_str());
    if (withHelper && ::symlink(executable.c_str(), helperPath.c_str()) != 0) std::abort();
    hx::io::Path::mApplicationDirectory = appFolder + "/";
    const std::string watchrun = NORVALE_WATCHRUN_PATH;
    hx::threading::ManagedProcessBase::setWatchrunFolder(watchrun.substr(0, watchrun.rfind('/') + 1));
    recordPath = norvale::testing::testFolder() + "/sftp-helper-record.txt";
    ::unlink(recordPath.c_str());
    ::setenv("NRV_TEST_SFTP_RECORD", recordPath.c_str(), 1);
    setMode(mode);
  }
  ~SftpHelperTree()
  {
    hx::io::Path::mApplicationDirectory = mPreviousAppFolder;
    hx::threading::ManagedProcessBase::setWatchrunFolder("");
    ::unsetenv("NRV_TEST_SFTP_MODE");
    ::unsetenv("NRV_TEST_SFTP_RECORD");
  }
  static void setMode(const std::string& mode) { ::setenv("NRV_TEST_SFTP_MODE", mode.c_str(), 1); }

  std::string appFolder;
  std::string helperPath;

private:
  std::string mPreviousAppFolder;
};

}  // namespace service::testing
