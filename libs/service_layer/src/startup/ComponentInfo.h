#pragma once
// tirem::ComponentInfo: one component of a product as an update description
// names it: its kind, where it lies (the attribute "url", or a repository
// path and "src"), a further text of the description, and its version (a
// lower bound). The repository paths read the kind and the version.
//
// A plain value without a lock.
#include "startup/TiremEnums.h"
#include "startup/VersionInfo.h"

#include <string>

namespace tirem {

struct ComponentInfo {
  COMPONENT mComponent = unknown;
  std::string mLocation;
  std::string mFurther;
  // Unset until a description gives one.
  VersionInfo mVersion;
};

}  // namespace tirem
