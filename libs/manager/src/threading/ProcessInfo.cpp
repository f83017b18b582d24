#include "threading/ProcessInfo.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace hx::threading {
namespace {
void copyName(char (&target)[ProcessInfo::kNameSize], const std::string& name)
{
  const std::size_t length = std::min(name.size(), ProcessInfo::kNameSize - 1);
  std::memcpy(target, name.data(), length);
  target[length] = '\0';
}
}  // namespace

ProcessInfo::ProcessInfo(long processId, long parentId, const std::string& fileName, const std::string& appName)
    : mProcessId(processId), mParentId(parentId)
{
  copyName(mFileName, fileName);
  copyName(mAppName, appName);
}

std::ostream& operator<<(std::ostream& os, const ProcessInfo& info)
{
  return os << "process: " << info.mProcessId << ", appName: " << info.mAppName << ", title: \"" << info.mTitle
            << "\", file name: \"" << info.mFileName << "\", has " << info.mTopLevelWindows << " top level windows.";
}

std::ostream& operator<<(std::ostream& os, const ProcessList& list)
{
  for (const auto& info : list) os << "  " << info << "\n";
  return os;
}

}  // namespace hx::threading
