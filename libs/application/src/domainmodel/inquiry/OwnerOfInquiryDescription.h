#pragma once
// application::dm::OwnerOfInquiryDescription: who owns a support case (the
// supporter or the client who opened it), shared by reference count. Only
// what the session log asks of it is declared here: the name shown for the
// owner and whether the owner is a supporter. The inquiry's own code
// implements it.
//
// A value read on the thread of its holder; no lock.
#include "delegate/Obj.h"

#include <string>

namespace application::dm {

class OwnerOfInquiryDescription : public hx::smart_ptr::Obj {
public:
  ~OwnerOfInquiryDescription() override = default;
  virtual std::string displayName() const = 0;
  virtual bool isSupporter() const = 0;
};

}  // namespace application::dm
