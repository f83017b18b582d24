#pragma once
// application::dm::LocalWindowsSessionResource, "LocalWindowsSessionResource":
// the local object that holds this log-on session's published resource.
// Its creation makes the resource: a new distributed "WindowsSessionResource"
// of the facade, named, started and published by the distributed
// repository. Readers take mResource and ask it for its address; empty means
// no resource, which is the case in the isolated set-up (no distributed
// repository; one log line says so) and when the repository made none. The
// resource stays held until the object is destroyed.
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

  LocalWindowsSessionResource();
  ~LocalWindowsSessionResource() override;

  void onCreationDone() override;
  void onShutdownBegin() override;

  SmartPtr<WindowsSessionResource> mResource;
};

}  // namespace application::dm
