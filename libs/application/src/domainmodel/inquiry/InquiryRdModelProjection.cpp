#include "domainmodel/inquiry/InquiryRdModelProjection.h"

#include "domainmodel/session/Session.h"

namespace application::dm {

SmartPtr<Session> InquiryRdModelProjection::assignedSession() const { return SmartPtr<Session>(); }

}  // namespace application::dm
