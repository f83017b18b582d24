#pragma once
// Starting programs: through a process object (runAs), directly by path and
// argument list (ExecuteProcess), and with administrator rights (the
// authorization request and the job dictionary that Process::executeAsAdmin
// uses).
#include "ErrorID.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// libplist's node handle.
typedef void* plist_t;

namespace hx::threading {

class ProcessLCI;
class ProcessOptions;

namespace posix {
class AdminAuthorization;
}

// The label of the job that runs a program with administrator rights.
extern const char* const plistLabel;
// The right asked for, the prompt shown with the request, and its flags
// (interaction allowed 1, extend rights 2, pre-authorize 16).
extern const char* const cAdminRight;
extern const char* const cAdminPrompt;
constexpr std::uint32_t kAdminAuthorizationFlags = 1 | 2 | 16;

struct PlistDeleter {
  void operator()(plist_t plist) const;
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// executeProcess of the process object with a copy of the options: NoError,
// or hx_CouldNotStartService when nothing started.
ErrorID runAs(ProcessLCI& process, const ProcessOptions& options);

// Asks the installed authorizer for administrator rights: the right
// cAdminRight, the icon "<working folder>../Resources/logo_32x32.ico", the
// prompt cAdminPrompt, the flags kAdminAuthorizationFlags. Blocks while the
// user answers; null when refused, cancelled or impossible.
std::unique_ptr<posix::AdminAuthorization> askForAdminRights(const ProcessOptions& options);

// The job dictionary: "Label" plistLabel, "RunAtLoad" true, "Program" the
// executable, "ProgramArguments" the executable followed by the command line
// after its first word split at every single blank (two blanks give an empty
// argument, quotes mean nothing; no blank: the whole command line; nothing
// after the first word: no further argument). Options with arguments given
// one by one give those after the first instead.
PlistPtr buildPlistFile(const ProcessOptions& options);

// Diagnostics: writes the property list as XML to "meinedatei.txt" in the
// working folder.
void writePlistToFile(plist_t plist);

// Starts `path` (searched in PATH when it has no "/") with `arguments` as its
// whole argument vector (the program's name first, as it should see it).
// Without `wait`: true once the program runs (it is reaped in the background),
// false when it could not be started. With `wait`: waits for it to end, logs
// "Kid process returned an error" when it ended with a status other than 0 or
// could not be executed, and returns false in every case.
bool ExecuteProcess(const std::string& path, bool wait, const std::vector<std::string>& arguments);

}  // namespace hx::threading
