#pragma once
// application::dm::LocalComputerInquiry: which inquiry the local computer
// attends and which of its own user objects takes part in it. Its change
// signal (the domain object's) fires on every change. The inquiries' code
// implements it; until then tests drive doubles.
//
// Thread rule: the main thread.
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class InquiryRdModelProjection;
class LocalComputer;
class User;

class LocalComputerInquiry : public DomainObjectTraits<LocalObject>, public DO_Shortcuts {
public:
  static constexpr const char* cTypeName = "LocalComputerInquiry";
  static constexpr const char* cVersion = "1.0";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  virtual bool hasCurrentInquiry() const = 0;
  // A current inquiry that its read model shows neither finished nor
  // erased.
  virtual bool withinActiveInquiry() const = 0;
  // The read model of the attended inquiry; may be empty.
  virtual SmartPtr<InquiryRdModelProjection> currentInquiry() const = 0;
  // The local user object that takes part in it; may be empty.
  virtual SmartPtr<User> myselfWithinInquiry() const = 0;
  // The local computer it serves; set once, before onCreationDone.
  virtual void set(const SmartPtr<LocalComputer>& computer) = 0;
};

}  // namespace application::dm
