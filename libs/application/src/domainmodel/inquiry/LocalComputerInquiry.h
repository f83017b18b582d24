#pragma once
// application::dm::LocalComputerInquiry: which inquiry the local computer
// attends and which of its own user objects takes part in it. Its change
// signal (the domain object's) fires on every change. The inquiries' code
// implements it; until then tests drive doubles.
//
// Thread rule: the main thread.
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class InquiryRdModelProjection;
class User;

class LocalComputerInquiry : public DomainObjectTraits<LocalObject> {
public:
  static constexpr const char* cTypeName = "LocalComputerInquiry";
  std::string getType() const override { return cTypeName; }

  virtual bool hasCurrentInquiry() const = 0;
  // The read model of the attended inquiry; may be empty.
  virtual SmartPtr<InquiryRdModelProjection> currentInquiry() const = 0;
  // The local user object that takes part in it; may be empty.
  virtual SmartPtr<User> myselfWithinInquiry() const = 0;
};

}  // namespace application::dm
