#pragma once
// application::service::AssignedComputerFactory: makes a new entry of a
// company's assigned-computers list and gives it the company's remote-host
// defaults: the device bits for local input, monitor and wallpaper, the
// access policy (by password unless the company says otherwise) and the
// post-session policy. Unlike the factories of compound objects it answers
// inside the call: no server calls, no self-hold. Its writes go through the
// list's key operations: the entry's key is written four or five times
// while the defaults are set (the caller writes it once more).
//
// An empty account pointer answers no to every question of the defaults
// (access stays by password). Nothing fails. Thread rule: the list's
// thread (the main thread); no lock.
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/ComputerIdentity.h"
#include "domainmodel/DO_Shortcuts.h"

namespace service {
class ServiceRepository;
}

namespace application::dm {
class AssignedComputer;
class AssignedComputers;
class CompanyAccount;
}  // namespace application::dm

namespace application::service {

class AssignedComputerFactory : public hx::smart_ptr::Obj, public dm::DO_Shortcuts {
public:
  static SmartPtr<AssignedComputerFactory> create();
  ~AssignedComputerFactory() override;

  // AssignedComputer::create, then setupDefaultValues.
  SmartPtr<dm::AssignedComputer> createAssignedComputer(const dm::ComputerIdentity& computer,
                                                        const SmartPtr<dm::CompanyAccount>& account,
                                                        dm::AssignedComputers* list,
                                                        ::service::ServiceRepository* services);
  void setupDefaultValues(dm::AssignedComputer& entry, const SmartPtr<dm::CompanyAccount>& account);

private:
  AssignedComputerFactory() = default;
};

}  // namespace application::service
