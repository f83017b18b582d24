#pragma once
// application::dm::WindowsSessionResource, "WindowsSessionResource": the
// published resource of one log-on session, through which peers act on it.
// Declared here for the users, who publish its address; the resources' code
// implements it.
//
// Thread rule: the main thread.
#include "domainmodel/DistributedDO.h"

#include <string>

namespace application::dm {

class WindowsSessionResource : public DistributedDO {
public:
  static constexpr const char* cTypeName = "WindowsSessionResource";
  static constexpr const char* cVersion = "1.5";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
};

}  // namespace application::dm
