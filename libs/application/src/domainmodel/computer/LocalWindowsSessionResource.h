#pragma once
// application::dm::LocalWindowsSessionResource, "LocalWindowsSessionResource":
// the local object that holds this log-on session's published resource.
// Readers take mResource and ask it for its address; empty means no
// resource. Making the resource at creation belongs to the model's own
// code; until then tests fill mResource.
//
// Thread rule: the main thread.
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/computer/WindowsSessionResource.h"

#include <string>

namespace application::dm {

class LocalWindowsSessionResource : public DomainObjectTraits<LocalObject> {
public:
  static constexpr const char* cTypeName = "LocalWindowsSessionResource";
  static constexpr const char* cVersion = "1.0";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  SmartPtr<WindowsSessionResource> mResource;
};

}  // namespace application::dm
