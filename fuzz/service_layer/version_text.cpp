// Versions come from the server and from downloaded update descriptions.
#include "startup/VersionInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  tirem::VersionInfo version;
  version.readVersion(text);
  std::vector<int> parts;
  version.copy(&parts);
  if (parts.size() != 4) std::abort();
  // Every valid version prints as a text that reads back to the same parts.
  if (version.isValid()) {
    tirem::VersionInfo again;
    again.readVersion(version.asString());
    std::vector<int> back;
    again.copy(&back);
    if (back != parts) std::abort();
  }
  const tirem::VersionInfo min = tirem::VersionInfo::createMinVersion(text);
  const tirem::VersionInfo max = tirem::VersionInfo::createMaxVersion(text);
  // The upper-bound filler never gives a version below the lower-bound one.
  if (max.less(min)) std::abort();
  return 0;
}
