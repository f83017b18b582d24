#include "io/unix/Folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace hx::platform {
namespace {

bool isSet(const char* value)
{
  return value != nullptr && *value != '\0';
}

std::string withoutFinalSeparators(std::string text)
{
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string passwordHome()
{
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !isSet(found->pw_dir))
    return {};
  return found->pw_dir;
}

}  // namespace

std::string folderRoot(const char* norvaleRoot, const char* xdgDataHome, const char* home, bool runsAsRoot)
{
  if (isSet(norvaleRoot)) return withoutFinalSeparators(norvaleRoot);
  if (runsAsRoot) return "/var/lib/norvale";
  if (isSet(xdgDataHome)) return withoutFinalSeparators(xdgDataHome) + "/norvale";
  const std::string base = isSet(home) ? std::string(home) : passwordHome();
  return withoutFinalSeparators(base) + "/.local/share/norvale";
}

std::string resolveFolder(const std::string& macFolder)
{
  if (macFolder == "~" || macFolder.rfind("~/", 0) == 0) {
    std::string home = homeFolder();
    if (home.empty()) home = withoutFinalSeparators(passwordHome());
    return home + macFolder.substr(1);
  }
  if (macFolder.empty() || macFolder[0] != '/') return macFolder;
  const std::string root =
      folderRoot(std::getenv("NORVALE_ROOT"), std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), geteuid() == 0);
  return root == "/" ? macFolder : root + macFolder;
}

std::string homeFolder()
{
  const char* home = std::getenv("HOME");
  return isSet(home) ? withoutFinalSeparators(home) : std::string();
}

std::string temporaryFolder()
{
  const char* tmp = std::getenv("TMPDIR");
  if (!isSet(tmp) || tmp[0] != '/') return "/tmp/";
  const std::string folder = withoutFinalSeparators(tmp);
  return folder == "/" ? folder : folder + "/";
}

}  // namespace hx::platform
