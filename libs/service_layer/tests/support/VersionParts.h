#pragma once
// The numbers of a version, for comparisons in tests.
#include "startup/VersionInfo.h"

#include <vector>

namespace service::testing {

inline std::vector<int> parts(const tirem::VersionInfo& version)
{
  std::vector<int> out;
  version.copy(&out);
  return out;
}

}  // namespace service::testing
