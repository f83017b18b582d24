#include "domainmodel/inquiry/InquiryRdModelProjection.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/Supporter.h"

namespace application::dm {

InquiryRdModelProjection::InquiryRdModelProjection() = default;

InquiryRdModelProjection::~InquiryRdModelProjection()
{
  disconnect_all();
  // Members go in reverse order: the events, then the references from the
  // last to the first.
}

void InquiryRdModelProjection::onCreationDone() { DomainObjectTraits<LocalObject>::onCreationDone(); }

void InquiryRdModelProjection::onShutdownBegin()
{
  disconnect_all();
  DomainObjectTraits<LocalObject>::onShutdownBegin();
}

}  // namespace application::dm
