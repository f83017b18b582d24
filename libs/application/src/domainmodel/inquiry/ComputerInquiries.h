#pragma once
// application::dm::ComputerInquiries: the list of the inquiries in which
// users of one computer take part, a server-stored object ("Inquiries~" and
// the computer's name). Only what an inquiry asks of it is declared here:
// entering an inquiry and removing one by identity. The inquiry lists'
// code implements it; until then tests drive doubles.
//
// Thread rule: the main thread.
#include "delegate/SmartPtr.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/inquiry/InquiryIdentity.h"

#include <string>

namespace application::dm {

class Inquiry;

class ComputerInquiries : public ServerDO {
public:
  static constexpr const char* cTypeName = "ComputerInquiries";
  std::string getType() const override { return cTypeName; }

  // Writes the inquiry's entry; 0.
  virtual int addInquiryPersistant(const SmartPtr<Inquiry>& inquiry) = 0;
  // Erases that inquiry's entry.
  virtual void eraseFromList(const InquiryIdentity& inquiry) = 0;
};

}  // namespace application::dm
