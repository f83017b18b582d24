#pragma once
// application::dm::ProductVersion: the version of this build as a four-part
// version; its major part is what new session numbers carry. A local domain
// object made once per process through the local repository, which sets the
// version before its creation hook. Until then every part is -1. Lives on
// the main thread.
#include "domainmodel/DomainObject.h"
#include "startup/VersionInfo.h"

namespace application::dm {

class ProductVersion : public DomainObjectTraits<LocalObject> {
public:
  static constexpr const char* cTypeName = "ProductVersion";
  static constexpr const char* cVersion = "1.0";

  ProductVersion();
  ~ProductVersion() override;
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  void onCreationDone() override;

  void set(const tirem::VersionInfo& version) { mVersion = version; }
  tirem::VersionInfo fullVersion() const { return mVersion; }
  int majorVersion() const;

private:
  tirem::VersionInfo mVersion;
};

}  // namespace application::dm
