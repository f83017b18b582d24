#include "domainmodel/computer/WindowsSessionResource.h"

namespace application::dm {

WindowsSessionResource::~WindowsSessionResource() = default;

void WindowsSessionResource::onCreationDone()
{
  DistributedDO::onCreationDone();
  registerFunction(cRunAs, &WindowsSessionResource::runAs);
  registerFunction(cRunAsAttached, &WindowsSessionResource::runAsAttached);
  registerFunction(cGatherSystemInformation, &WindowsSessionResource::gatherSystemInformation);
  registerFunction(cReboot, &WindowsSessionResource::reboot);
  registerFunction(cLogoff, &WindowsSessionResource::logoff);
  registerFunction(cCtrlAltDel, &WindowsSessionResource::ctrlAltDel);
  registerFunction(cEnableZUD_afterReboot, &WindowsSessionResource::enableZUD_afterReboot);
  registerFunction(cEnableZUD_forConsole, &WindowsSessionResource::enableZUD_forConsole);
  registerFunction(cResolvePathToFTP_Conform, &WindowsSessionResource::resolvePathToFTP_Conform);
  registerFunction(cResolvePath, &WindowsSessionResource::resolvePath);
}

}  // namespace application::dm
