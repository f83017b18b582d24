#include "threading/ProcessExecution.h"

#include "log/FullLog.h"
#include "threading/ProcessLCI.h"
#include "threading/ProcessOptions.h"
#include "threading/unix/AdminAuthorizer.h"
#include "threading/unix/ChildProcess.h"

#include <plist/plist.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace hx::threading {

const char* const plistLabel = "com.norvale.tirem.admin-job";
const char* const cAdminRight = "system.privilege.admin";
const char* const cAdminPrompt = " Daroza-Vevo 15 m\xc3\xb6" "chte \xc3\x84nderungen vornehmen.\n";

namespace {
std::vector<std::string> splitAtEveryBlank(const std::string& text)
{
  std::vector<std::string> words;
  std::size_t start = 0;
  for (;;) {
    const std::size_t blank = text.find(' ', start);
    if (blank == std::string::npos) {
      words.push_back(text.substr(start));
      return words;
    }
    words.push_back(text.substr(start, blank - start));
    start = blank + 1;
  }
}

std::vector<std::string> jobArguments(const ProcessOptions& options)
{
  if (!options.mArguments.empty())
    return std::vector<std::string>(options.mArguments.begin() + 1, options.mArguments.end());
  const std::string& line = options.mCommandLine;
  const std::size_t blank = line.find(' ');
  const std::string rest = blank == std::string::npos ? line : line.substr(blank + 1);
  // A command line that is only the program's name asks for no arguments.
  if (rest.empty()) return {};
  return splitAtEveryBlank(rest);
}
}  // namespace

void PlistDeleter::operator()(plist_t plist) const
{
  if (plist) plist_free(plist);
}

ErrorID runAs(ProcessLCI& process, const ProcessOptions& options)
{
  const ProcessOptions copy(options);
  return process.executeProcess(copy) == NoError ? NoError : hx_CouldNotStartService;
}

std::unique_ptr<posix::AdminAuthorization> askForAdminRights(const ProcessOptions& options)
{
  posix::AuthorizationRequest request;
  request.rights = {cAdminRight};
  request.icon = options.mWorkingDir + "../Resources/logo_32x32.ico";
  request.prompt = cAdminPrompt;
  request.flags = kAdminAuthorizationFlags;
  return posix::adminAuthorizer().authorize(request);
}

PlistPtr buildPlistFile(const ProcessOptions& options)
{
  PlistPtr dict(plist_new_dict());
  plist_dict_set_item(dict.get(), "Label", plist_new_string(plistLabel));
  plist_dict_set_item(dict.get(), "RunAtLoad", plist_new_bool(1));
  plist_dict_set_item(dict.get(), "Program", plist_new_string(options.mExecutable.c_str()));
  plist_t arguments = plist_new_array();
  plist_array_append_item(arguments, plist_new_string(options.mExecutable.c_str()));
  for (const auto& argument : jobArguments(options)) plist_array_append_item(arguments, plist_new_string(argument.c_str()));
  plist_dict_set_item(dict.get(), "ProgramArguments", arguments);
  return dict;
}

void writePlistToFile(plist_t plist)
{
  if (!plist) return;
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(plist, &xml, &length);
  if (!xml) return;
  std::ofstream("meinedatei.txt", std::ios::binary | std::ios::trunc).write(xml, length);
  std::free(xml);
}

bool ExecuteProcess(const std::string& path, bool wait, const std::vector<std::string>& arguments)
{
  const int kInherit = posix::SpawnOptions::kInheritHandle;
  const pid_t pid = posix::spawnChild(path, arguments, std::string(), kInherit, kInherit, kInherit, true);
  if (pid < 0) {
    // Only a program that could not be executed counts as a child that
    // failed; running out of processes or memory starts nothing at all.
    const int error = -pid;
    if (wait && error != EAGAIN && error != ENOMEM) {
      HX_LOG(LogError) << "Kid process returned an error";
    }
    return false;
  }
  if (!wait) {
    posix::reapInBackground(pid);
    return true;
  }
  int status = 0;
  if (posix::waitForChild(pid, &status, 0) == pid && status != 0) {
    HX_LOG(LogError) << "Kid process returned an error";
  }
  return false;
}

}  // namespace hx::threading
