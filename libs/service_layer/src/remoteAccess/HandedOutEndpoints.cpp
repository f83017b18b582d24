#include "remoteAccess/HandedOutEndpoints.h"

#include "log/FullLog.h"

namespace service {

void HandedOutEndpoints::reportLiving(const char* source, int line) const
{
  for (const auto& entry : mEntries)
    if (!entry.expired()) hx::FullLog(hx::LogError, source, line).stream() << "still have living RemoteAccessEndpoints!";
}

std::size_t HandedOutEndpoints::living() const
{
  std::size_t alive = 0;
  for (const auto& entry : mEntries)
    if (!entry.expired()) ++alive;
  return alive;
}

}  // namespace service
