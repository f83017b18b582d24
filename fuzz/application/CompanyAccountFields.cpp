// The company account, its settings object and its assigned-computers list
// are written by every supporter's client and by any client of the store,
// so their keys arrive in whatever form another client chose. Each input is
// a sequence of field maps (see FieldMapInput.h), handed to the three
// objects' observers as their subscriptions would; then every getter runs,
// every entry is read, and the directory operations run over the paths and
// computer names found in the input. A crash, a sanitizer report or an
// escaping exception is a finding.
#include "FieldMapInput.h"
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountSettings.h"
#include "domainmodel/company/ToolConfig.h"
#include "domainmodel/values/SplashScreenUrlValue.h"
#include "service/DomainObjectCreator.h"
#include "service/ObserveServerObj.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace {

using application::dm::AssignedComputers;
using application::dm::CompanyAccount;
using application::dm::CompanyAccountSettings;
using application::dm::ComputerIdentity;
using application::service::ObserveServerObj;

template <class T>
T* objectOf(const SmartPtr<ObserveServerObj>& observer)
{
  return dynamic_cast<T*>(observer->object().get());
}

void askAccount(CompanyAccount& account, const std::map<std::string, std::string>& fields)
{
  account.inquiriesIdentity();
  account.assignedComputersIdentity();
  account.companyAccountNameIdentity();
  account.isConnectedToServer();
  account.name();
  account.email();
  account.AGBsAreActive();
  account.companyAGBs();
  account.guestFinishSplashScreen();
  account.showCustomAdScreenAtClient();
  account.guestModulColor();
  account.guestModulTextColor();
  account.ioDevicePolicy();
  account.isRHAccessByPasswordDefault();
  account.isRemoteHostUserIsLockedAtSessionEnd();
  account.isRemoteHostUserIsLoggedOutAtSessionEnd();
  account.getHintGuestOnSessionRecording();
  account.isAutomaticRecordingStart();
  account.forcedMinVersion();
  account.shouldTaxameterBeShown();
  account.hasToGeneratedReport();
  account.useSessionPassword();
  account.askForSupportPermissionByGuest();
  for (const auto& [key, value] : fields) {
    account.toolConfiguration(key);
    account.toolConfiguration(value);
  }
}

// Every directory operation reads and parses all entries again, so the work
// grows with the square of the entries: the list's operations take at most
// this many entries, directories and fields of each map, and an input adds
// at most this many computers. Larger lists reach no other code.
constexpr std::size_t kListWork = 4;

void workOnList(AssignedComputers& list, const SmartPtr<CompanyAccount>& account,
                const std::map<std::string, std::string>& fields, std::size_t& computersLeft)
{
  std::size_t n = 0;
  for (const auto& entry : list.assignedComputers()) {
    if (++n > kListWork) break;
    entry->setComputerIoDevicePolicy(entry->devicePolicy(), entry->accessPolicy());
    list.renameHierarchyDirectory(entry->hierarchy(), {entry->computerIdentity()});
  }
  n = 0;
  for (const auto& directory : list.hierarchyDirectories()) {
    if (++n > kListWork) break;
    list.addHierarchyDirectory(directory);
    list.renameHierarchyDirectory(directory, {"moved"});
  }
  n = 0;
  for (const auto& [key, value] : fields) {
    if (++n > kListWork) break;
    list.findByComputerIdentity(ComputerIdentity(value));
    if (computersLeft > 0) {
      --computersLeft;
      list.addComputerIfNew(ComputerIdentity(key), account);
    }
    list.addHierarchyDirectory({key, value});
    list.removeHierarchyDirectory({value});
  }
  list.removeAssignedComputersWithin({});
  list.hierarchyDirectories();
}

// The type map holds no object of an input: made once, as the process's
// repositories make theirs.
application::service::DomainObjectCreator& creator()
{
  static application::service::DomainObjectCreator* const made = [] {
    auto* const filled = new application::service::DomainObjectCreator();
    filled->registerType<CompanyAccount>();
    filled->registerType<CompanyAccountSettings>();
    filled->registerType<AssignedComputers>();
    return filled;
  }();
  return *made;
}

}  // namespace

#if defined(NORVALE_LIBFUZZER)
// The address sanitizer keeps the stack of every allocation and free; an
// input makes some four thousand of them, and storing and looking up stacks
// thirty frames deep took a tenth of each input's time. Five frames still
// name the allocating code of the list and the entries; a report keeps the
// full stack of the faulty access. The full allocation stacks of a finding
// come with its replay, or with ASAN_OPTIONS=malloc_context_size=30.
extern "C" const char* __asan_default_options() { return "malloc_context_size=5"; }
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const char* const types[] = {CompanyAccount::cTypeName, CompanyAccountSettings::cTypeName,
                                AssignedComputers::cTypeName};
  SmartPtr<ObserveServerObj> observers[3];
  for (int i = 0; i < 3; ++i)
    observers[i] = new ObserveServerObj(nullptr, nullptr, &creator(), std::string(types[i]) + "~fuzz");
  std::size_t computersLeft = kListWork;
  for (std::map<std::string, std::string>& value : fuzzing::fieldMapsOf(data, size)) {
    // The same keys for each of the three kinds, the type set anew for each
    // in the map itself; then the map is given back the input's own type
    // field (or none), which the questions below go through as any other.
    const auto own = value.find("$type");
    const bool hadType = own != value.end();
    const std::string ownType = hadType ? own->second : std::string();
    std::string& type = value["$type"];
    for (int i = 0; i < 3; ++i) {
      type = types[i];
      observers[i]->onObjectOnServerFoundOrChanged(value);
    }
    if (hadType)
      type = ownType;
    else
      value.erase("$type");
    const SmartPtr<CompanyAccount> account(objectOf<CompanyAccount>(observers[0]));
    auto* settings = objectOf<CompanyAccountSettings>(observers[1]);
    if (account) {
      askAccount(*account, value);
      if (settings) account->set(SmartPtr<CompanyAccountSettings>(settings));
      askAccount(*account, value);
    }
    if (auto* list = objectOf<AssignedComputers>(observers[2])) workOnList(*list, account, value, computersLeft);
  }
  for (const auto& observer : observers)
    if (observer->object()) observer->shutdown();
  return 0;
}
