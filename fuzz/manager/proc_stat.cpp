// Any process can give itself a command name with blanks and parentheses, so
// the process-table reader must take any stat line and keep the name whole.
#include "threading/unix/ProcFs.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string name(reinterpret_cast<const char*>(data), size);
  hx::threading::posix::ProcStat stat;
  hx::threading::posix::parseProcStat(name, stat);

  // A well-formed line around an arbitrary name reads back that name.
  const std::string line = "123 (" + name + ") S 45 123 123 0 -1 4194560";
  if (!hx::threading::posix::parseProcStat(line, stat)) std::abort();
  if (stat.pid != 123 || stat.ppid != 45 || stat.state != 'S' || stat.comm != name) std::abort();
  return 0;
}
