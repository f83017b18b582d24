#include "io/ModuleVersion.h"

#include "io/unix/ModuleSource.h"
#include "unix/StringConversion.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace hx::io {
namespace {

constexpr std::string_view kVersionMark = "#version=";

bool isScript(const std::string& path)
{
  return path.size() >= 3 && path.compare(path.size() - 3, 3, ".sh") == 0;
}

std::string scriptVersion(const std::string& path)
{
  std::ifstream script(path);
  std::string version;
  std::string line;
  while (std::getline(script, line)) {
    const std::size_t mark = line.find(kVersionMark);
    if (mark != std::string::npos)
      version = line.substr(mark + kVersionMark.size());
  }
  return version;
}

// The folders of the path's folder part, empty names dropped.
std::vector<std::string> folderParts(const std::string& path)
{
  std::vector<std::string> parts;
  const std::size_t lastSeparator = path.rfind('/');
  if (lastSeparator == std::string::npos)
    return parts;
  std::size_t begin = 0;
  while (begin < lastSeparator) {
    std::size_t end = path.find('/', begin);
    if (end == std::string::npos || end > lastSeparator)
      end = lastSeparator;
    if (end > begin)
      parts.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

std::string ownVersion()
{
  platform::ModuleSource& source = platform::moduleSource();
  std::string shortVersion;
  std::string bundleVersion;
  if (source.ownEntry("CFBundleShortVersionString", shortVersion) && source.ownEntry("CFBundleVersion", bundleVersion))
    return shortVersion + "." + bundleVersion;
  return kFallbackModuleVersion;
}

}  // namespace

std::string getModuleVersion(const std::string& path)
{
  if (isScript(path))
    return scriptVersion(path);
  const std::string ownPath = platform::moduleSource().executablePath();
  if (!ownPath.empty() && path == ownPath)
    return ownVersion();
  if (isWithinAppBundle(path))
    return extractVersionFromInfoPlist(findInfoPlistWithinBundle(path));
  return kFallbackModuleVersion;
}

bool isWithinAppBundle(const std::string& path)
{
  int bundles = 0;
  for (const std::string& part : folderParts(path))
    if (part.find(".app") != std::string::npos)
      ++bundles;
  return bundles == 1;
}

std::string findInfoPlistWithinBundle(const std::string& path)
{
  std::string plist = "/";
  for (const std::string& part : folderParts(path)) {
    plist += part + "/";
    if (part == "Contents")
      return plist + "Info.plist";
  }
  return std::string();
}

std::string extractVersionFromInfoPlist(const std::string& plistPath)
{
  platform::ModuleSource& source = platform::moduleSource();
  return source.plistEntry(plistPath, "CFBundleShortVersionString") + "." +
         source.plistEntry(plistPath, "CFBundleVersion");
}

std::string exec(const std::string& program, const std::vector<std::string>& arguments)
{
  static const std::string kCannotStart = "ERROR";
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
    return kCannotStart;

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 leaves the copy open across exec; both pipe ends themselves close.
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  pid_t child = -1;
  const int spawned = ::posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    return kCannotStart;
  }

  std::string output;
  char chunk[127];
  for (;;) {
    const ssize_t got = ::read(pipeEnds[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    output.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return output;
}

char* MYCFStringCopyUTF8String(const char* text) { return text ? CPPStringToCFString(text) : nullptr; }

}  // namespace hx::io
