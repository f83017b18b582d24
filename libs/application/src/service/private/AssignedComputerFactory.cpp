#include "service/private/AssignedComputerFactory.h"

#include "domainmodel/company/AssignedComputer.h"
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/computer/ComputerIODevicesPolicy.h"

namespace application::service {

namespace {
constexpr std::int32_t cByPassword = 1;
constexpr std::int32_t cBySupportPermission = 0;
}  // namespace

SmartPtr<AssignedComputerFactory> AssignedComputerFactory::create()
{
  return SmartPtr<AssignedComputerFactory>(new AssignedComputerFactory());
}

AssignedComputerFactory::~AssignedComputerFactory() = default;

SmartPtr<dm::AssignedComputer> AssignedComputerFactory::createAssignedComputer(
    const dm::ComputerIdentity& computer, const SmartPtr<dm::CompanyAccount>& account, dm::AssignedComputers* list,
    ::service::ServiceRepository* services)
{
  const SmartPtr<dm::AssignedComputer> entry = dm::AssignedComputer::create(computer, list, services);
  setupDefaultValues(*entry, account);
  return entry;
}

void AssignedComputerFactory::setupDefaultValues(dm::AssignedComputer& entry,
                                                 const SmartPtr<dm::CompanyAccount>& account)
{
  using namespace dm;
  const CompanyAccount* company = account.get();
  if (company && company->isToTurnOffLocalInputAtDefault())
    entry.setComputerIoDevicePolicy(Viewable_noInput, IODevicesDefault);
  else
    entry.setComputerIoDevicePolicy(IODevicesDefault, Viewable_noInput | Blackscreen_noInput);

  if (company && company->isToTurnOffMonitorAtDefault())
    entry.setComputerIoDevicePolicy(Blackscreen_noInput, IODevicesDefault | Viewable_noInput);
  else if ((entry.devicePolicy() & Blackscreen_noInput) != 0)
    entry.setComputerIoDevicePolicy(Viewable_noInput, Blackscreen_noInput);

  if (company && company->isToTurnWallpaperAtDefault())
    entry.addAnIoDevicePolicy(DisableWallpaper);
  else
    entry.removeAnIoDevicePolicy(DisableWallpaper);
  entry.updateInThisInAssignedComputers();

  entry.accessPolicy(!company || company->isRHAccessByPasswordDefault() ? cByPassword : cBySupportPermission);
  entry.updateInThisInAssignedComputers();

  std::int32_t postSession = CompanyAccount::NothingAtSessionEnd;
  if (company && company->isRemoteHostUserIsLockedAtSessionEnd())
    postSession = CompanyAccount::LockUserAtSessionEnd;
  else if (company && company->isRemoteHostUserIsLoggedOutAtSessionEnd())
    postSession = CompanyAccount::LogoutUserAtSessionEnd;
  entry.postSessionPolicy(postSession);
  entry.updateInThisInAssignedComputers();
}

}  // namespace application::service
