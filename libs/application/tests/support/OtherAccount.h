#pragma once
// A test case run again as another account: this test program started
// through setpriv as the user "nobody" with only one (disabled) case, in
// folders of that user's own below the test's, with the given variables in
// its environment. So stores that the running account (root) left behind
// meet a process that may read but not write them, as on a computer with
// several accounts. Needs root; called from the test's main thread.
#include "ChildProcess.h"
#include "FileTesting.h"

#include "TestFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace application::testing {

// The test program as the other account can start it: where it lies, when
// every folder above it may be passed by others; otherwise (a build below a
// home folder of mode 0700) a hard link, or failing that a copy, inside the
// test's own folder.
inline std::string programTheOtherAccountCanStart(const std::string& program, const std::string& folder)
{
  bool passable = true;
  for (QString dir = QFileInfo(QString::fromStdString(program)).absolutePath();; dir = QFileInfo(dir).absolutePath()) {
    struct stat info {};
    if (::stat(dir.toUtf8().constData(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) passable = false;
    if (dir == "/" || !passable) break;
  }
  if (passable) return program;
  const std::string placed = folder + "/program";
  if (::link(program.c_str(), placed.c_str()) != 0 &&
      !QFile::copy(QString::fromStdString(program), QString::fromStdString(placed)))
    return {};
  if (::chmod(placed.c_str(), 0755) != 0) return {};
  return placed;
}

struct OtherAccountRun {
  bool passed = false;
  std::string report;  // the case's output, for failure messages
};

// Runs the case `testCase` ("Suite.DISABLED_Name") of this program as the
// user "nobody", with `variables` set.
inline OtherAccountRun runAsTheOtherAccount(const std::string& testCase,
                                            const std::vector<std::pair<std::string, std::string>>& variables)
{
  OtherAccountRun run;
  const std::string test = norvale::testing::testFolder();
  // The folders above the stores are root's own (0700 for the test's base):
  // the other account may pass them, and has folders of its own.
  for (const std::string& path : {QFileInfo(QString::fromStdString(test)).absolutePath().toStdString(), test})
    if (::chmod(path.c_str(), (norvale::testing::modeOf(path) & 07777) | 0111) != 0) return run;
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) return run;
  const std::string own = test + "/nobody";
  norvale::testing::makeFolder(own, 0700);
  if (::chown(own.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return run;
  char self[PATH_MAX] = {};
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return run;
  const std::string exe = programTheOtherAccountCanStart(self, test);
  if (exe.empty()) return run;
  const std::string filter = "--gtest_filter=" + testCase;
  const norvale::testing::ChildOutcome child = norvale::testing::runInChild([&] {
    for (const auto& [name, value] : variables) ::setenv(name.c_str(), value.c_str(), 1);
    ::setenv("NORVALE_TEST_TMP", own.c_str(), 1);
    ::execl("/usr/bin/setpriv", "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", exe.c_str(),
            "--gtest_also_run_disabled_tests", filter.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  });
  run.report = child.output + child.errors;
  run.passed = WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0 &&
               child.output.find("[       OK ] " + testCase) != std::string::npos;
  return run;
}

}  // namespace application::testing
