// The computer record's entries are written by every process on the
// computer and by any client of the store: user descriptions, the access
// password, the remote-access policy and the update behaviour arrive as the
// store delivers them. Each input is a sequence of field maps (see
// FieldMapInput.h), handed to one observer as its subscription would; the
// record then answers every query, with the entry keys and values of the
// input as arguments where a query takes one. A crash, a sanitizer report
// or an escaping exception is a finding.
#include "FieldMapInput.h"
#include "domainmodel/computer/Computer.h"
#include "service/DomainObjectCreator.h"
#include "service/ObserveServerObj.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace {

using application::dm::Computer;
using application::dm::UAC_Level_State;

void askEverything(const Computer& record)
{
  for (const auto& [key, description] : record.allUserDescriptions()) {
    record.tryRetrieveUserDescription(key);
    record.findByType(description->userType());
    record.findByType(description->userType(), description->levelableState());
    record.findIndentityByLogon(description->logonName());
    record.loggedOnUserOfWindowsSession(description->windowsSessionId());
    record.userWithSystemRightsOfWindowsSession(description->windowsSessionId());
  }
  for (const std::string& key : record.get()) {
    record.tryRetrieveUserDescription(key);
    record.usersIdentitiesOfType(record.get(key));
    record.find(record.get(key));
  }
  for (int level = -1; level <= 5; ++level) record.findByType("ConsoleUser", static_cast<UAC_Level_State>(level));
  record.loggedOnUsersIdentities();
  record.consoleUserIdentities();
  record.allUsersIdentities();
  record.consoleUserIdentity();
  record.userWithSystemRightsOfComputer();
  record.isRemoteHost();
  record.isRemoteHostOnline();
  record.accessPassword();
  record.isCorrectPassword("password");
  record.isCorrectPassword(record.accessPassword());
  record.getRemoteAccessPolicy();
  record.isForbidden();
  record.updateBehaviour();
  record.currentVersion();
  record.currentAvailableVersion();
  record.computerIdentity();
  record.computerInquriesIdentity();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  application::service::DomainObjectCreator creator;
  creator.registerType<Computer>();
  const SmartPtr<application::service::ObserveServerObj> observer(
      new application::service::ObserveServerObj(nullptr, nullptr, &creator, "Computer~fuzz"));
  for (const std::map<std::string, std::string>& value : fuzzing::fieldMapsOf(data, size)) {
    observer->onObjectOnServerFoundOrChanged(value);
    if (const SmartPtr<application::dm::ServerDO>& object = observer->object()) {
      if (const auto* record = dynamic_cast<const Computer*>(object.get())) askEverything(*record);
    }
  }
  if (observer->object()) observer->shutdown();
  return 0;
}
