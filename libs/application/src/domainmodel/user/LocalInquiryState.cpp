#include "domainmodel/user/LocalInquiryState.h"

#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/user/UserImpl.h"

namespace application::dm::local_inquiry {

void apply(UserImpl& user, const LocalComputerInquiry* membership)
{
  const SmartPtr<InquiryRdModelProjection> model =
      membership ? membership->currentInquiry() : SmartPtr<InquiryRdModelProjection>();
  if (!model || membership->myselfWithinInquiry().get() != &user) {
    user.inquiryIdentity(InquiryIdentity());
    user.currentLocalComputerInquiryState(cNone);
    return;
  }
  user.inquiryIdentity(model->identity());
  if (model->isNew()) {
    user.currentLocalComputerInquiryState(cNew);
  } else if (model->isAssigned()) {
    user.currentLocalComputerInquiryState(cAssigned);
  } else if (model->isFinished()) {
    user.currentLocalComputerInquiryState(cFinished);
  } else if (model->isErased()) {
    user.currentLocalComputerInquiryState(cErased);
  }
}

}  // namespace application::dm::local_inquiry
