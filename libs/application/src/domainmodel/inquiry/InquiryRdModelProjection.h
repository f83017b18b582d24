#pragma once
// application::dm::InquiryRdModelProjection: the read model of one inquiry,
// as the user objects query it. The read-model factory makes the concrete
// ones; until then tests drive doubles.
//
// Thread rule: the main thread.
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/inquiry/InquiryIdentity.h"

#include <string>

namespace application::dm {

class Inquiry;

class InquiryRdModelProjection : public DomainObjectTraits<LocalViewOfRemote> {
public:
  static constexpr const char* cTypeName = "InquiryRdModelProjection";
  std::string getType() const override { return cTypeName; }

  // The live inquiry it presents; may be empty.
  virtual SmartPtr<Inquiry> inquiry() const = 0;
  virtual InquiryIdentity identity() const = 0;
  // Never yet assigned to a supporter.
  virtual bool isNew() const = 0;
  virtual bool isAssigned() const = 0;
  virtual bool isFinished() const = 0;
  virtual bool isErased() const = 0;
};

}  // namespace application::dm
