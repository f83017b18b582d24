#include "GermanLocale.h"

#include "TestFolders.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace norvale::testing {
namespace {

constexpr const char* kName = "de_DE.UTF-8";

bool commaIsTheDecimalPoint()
{
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 0.5);
  return std::strcmp(text, "0,5") == 0;
}

bool trySet() { return std::setlocale(LC_NUMERIC, kName) != nullptr && commaIsTheDecimalPoint(); }

// localedef -i de_DE -f UTF-8 <folder>/de_DE.UTF-8, quietly.
bool makeLocale(const std::string& folder, std::string& problem)
{
  const std::string target = folder + "/" + kName;
  const pid_t pid = fork();
  if (pid < 0) {
    problem = "fork failed";
    return false;
  }
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    char* const argv[] = {const_cast<char*>("localedef"), const_cast<char*>("-i"), const_cast<char*>("de_DE"),
                          const_cast<char*>("-f"), const_cast<char*>("UTF-8"), const_cast<char*>(target.c_str()),
                          nullptr};
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  // localedef reports warnings by exit code 1 while still writing the locale.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    problem = "localedef failed (is the package \"locales\" installed?)";
    return false;
  }
  return true;
}

}  // namespace

GermanNumericLocale::GermanNumericLocale()
{
  if (trySet()) {
    mActive = true;
    return;
  }
  if (testFolder().empty()) {
    mProblem = "no test folder to make the locale in";
    return;
  }
  const std::string folder = testFolder() + "/locales";
  ::mkdir(folder.c_str(), 0700);
  if (!makeLocale(folder, mProblem)) return;
  setenv("LOCPATH", folder.c_str(), 1);
  mActive = trySet();
  if (!mActive) mProblem = "de_DE.UTF-8 could not be set as LC_NUMERIC";
}

GermanNumericLocale::~GermanNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace norvale::testing
