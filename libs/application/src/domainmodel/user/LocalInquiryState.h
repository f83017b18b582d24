#pragma once
// What the local computer's current inquiry is to one of its own users (the
// logged-on and the console user follow it): the values of
// User::LocalComputerInquiryState and the rule that computes them.
#include "delegate/SmartPtr.h"
#include "domainmodel/user/User.h"

namespace application::dm {

class LocalComputerInquiry;
class UserImpl;

namespace local_inquiry {

constexpr User::LocalComputerInquiryState cNone = 0;
constexpr User::LocalComputerInquiryState cNew = 1;
constexpr User::LocalComputerInquiryState cFinished = 4;
constexpr User::LocalComputerInquiryState cErased = 8;
constexpr User::LocalComputerInquiryState cAssigned = 16;

// When the membership's current inquiry is attended by `user` itself: its
// identity, and the state of the first of new, assigned, finished, erased
// that holds (none holding keeps the previous state). Otherwise no inquiry
// and state cNone. The setters notify on change. `membership` may be null.
void apply(UserImpl& user, const LocalComputerInquiry* membership);

}  // namespace local_inquiry
}  // namespace application::dm
