#include "domainmodel/computer/LocalComputer.h"

#include "domainmodel/computer/Computer.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"

namespace application::dm {

SmartPtr<Computer> LocalComputer::computer() const { return SmartPtr<Computer>(); }
SmartPtr<LoggedOnUser> LocalComputer::loggedOnUserPtr() const { return SmartPtr<LoggedOnUser>(); }
SmartPtr<ConsoleUser> LocalComputer::consoleUserPtr() const { return SmartPtr<ConsoleUser>(); }
std::string LocalComputer::displayName() const { return std::string(); }
bool LocalComputer::hasActiveFileTransfers() const { return false; }

}  // namespace application::dm
