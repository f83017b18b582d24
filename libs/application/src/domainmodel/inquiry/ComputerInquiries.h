#pragma once
// application::dm::ComputerInquiries: the list of the inquiries in which
// users of one computer take part. It is stored like a company's list,
// under "Inquiries~" and the computer's name, and behaves exactly like one:
// InquiriesImpl implements it, and the creators of "Inquiries" and of
// "ComputerInquiries" both make that class, so a list the store holds under
// either type passes the checked cast to this interface.
//
// Thread rule: the main thread.
#include "domainmodel/inquiry/Inquiries.h"

namespace application::dm {

class ComputerInquiries : public Inquiries {
public:
  static constexpr const char* cTypeName = "ComputerInquiries";
  static constexpr const char* cVersion = "1.0";
};

}  // namespace application::dm
