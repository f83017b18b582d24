// The run-as options text comes on the command line of a child instance, so
// any local user can hand one over: unscrambled, its backspaces turned back
// into quotes and read as the options record's XML. A text the reader takes
// must render and read back to the same options, and none may bring a
// password into the rendered text.
#include "startup/TiremStartModeConfig.h"
#include "threading/ProcessOptions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool sameCarried(const hx::threading::ProcessOptions& a, const hx::threading::ProcessOptions& b)
{
  return a.mConsoleSession == b.mConsoleSession && a.mExecutable == b.mExecutable &&
         a.mCommandLine == b.mCommandLine && a.mDesktop == b.mDesktop && a.mWorkingDir == b.mWorkingDir &&
         a.mUser == b.mUser && a.mDomain == b.mDomain && a.mElevationType == b.mElevationType &&
         a.mApplicationFlags == b.mApplicationFlags;
}

bool holdsBackspace(const hx::threading::ProcessOptions& o)
{
  for (const std::string* s : {&o.mExecutable, &o.mCommandLine, &o.mDesktop, &o.mWorkingDir, &o.mUser, &o.mDomain})
    if (s->find('\x08') != std::string::npos) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  tirem::TiremStartModeConfig first;
  first.initProcessOptions(text);
  const hx::threading::ProcessOptions& read = first.getProcessOptions();

  const std::string rendered = first.processOptionsAsBase64String();
  if (rendered.size() < 2 || rendered.front() != '"' || rendered.back() != '"') std::abort();
  if (rendered.substr(1, rendered.size() - 2).find('"') != std::string::npos) std::abort();

  tirem::TiremStartModeConfig second;
  second.initProcessOptions(rendered.substr(1, rendered.size() - 2));
  if (!second.getProcessOptions().mPassword.empty()) std::abort();
  // A backspace inside a value stands for a double quote on the way back;
  // no options this program makes hold one.
  if (!holdsBackspace(read) && !sameCarried(read, second.getProcessOptions())) std::abort();
  return 0;
}
