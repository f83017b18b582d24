#pragma once
// application::dm::ProductRole: what this process is: the component role
// (customer module, remote host, ...), the privilege it was started with and
// its usage mode. A local domain object made once per process through the
// local repository, which sets role and privilege before its creation hook;
// afterwards only read. Lives on the main thread.
#include "ProductEnums.h"
#include "domainmodel/DomainObject.h"
#include "startup/TiremEnums.h"

namespace application::dm {

class ProductRole : public DomainObjectTraits<LocalObject> {
public:
  static constexpr const char* cTypeName = "ProductRole";
  static constexpr const char* cVersion = "1.0";

  ProductRole() = default;
  ~ProductRole() override;
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  void onCreationDone() override;

  void set(tirem::COMPONENT_ROLE role) { mRole = role; }
  void set(norvale::PrivilegeOfProcess privilege) { mPrivilege = privilege; }
  void set(norvale::UsageMode mode) { mUsageMode = mode; }
  tirem::COMPONENT_ROLE role() const { return mRole; }
  norvale::PrivilegeOfProcess privilege() const { return mPrivilege; }

  // The role of the matching setup package: guest, remote host and host map
  // to their setup roles; every other role is returned as it is.
  tirem::COMPONENT_ROLE setupRole() const;
  bool isInstalledMode() const { return mUsageMode == norvale::UndefinedUsagemode; }
  bool isUSBMode() const { return mUsageMode == norvale::FromMemStick; }
  bool isWebMode() const { return mUsageMode == norvale::FromInternet; }
  // Started by the service or the user as an interactive process.
  bool isInteractiveMode() const;

private:
  tirem::COMPONENT_ROLE mRole = tirem::roleUndefined;
  norvale::PrivilegeOfProcess mPrivilege = norvale::UNDEFINED_PRIVILEGE_MODE;
  norvale::UsageMode mUsageMode = norvale::UndefinedUsagemode;
};

}  // namespace application::dm
