#include "applet/InRemoteAccessSteps.h"

#pragma push_macro("emit")
#undef emit
#include "delegate/ReceiverWatch.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "presentation/applet/AppEvent.h"
#include "service/DO_Repository.h"
#pragma pop_macro("emit")

#include "applet/AdHoc_WaitingState.h"

#include <memory>

void InRemoteAccessSteps::followChange(const User& user, const ReadModel& readModel, const Step& leaveWithSummary,
                                       const Step& waitForSupporter)
{
  if (!AdHoc_WaitingState::isValidInquiry(user, readModel)) {
    leaveWithSummary();
    return;
  }
  if (readModel->isAssigned() || readModel->lostAssignedSupporter()) return;
  waitForSupporter();
}

void InRemoteAccessSteps::buildSummary(hx::delegate::CallBack& owner, application::service::DO_Repository* repository,
                                       const ReadModel& readModel, const std::function<void(const Summary&)>& post)
{
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(&owner, &owner);
  application::dm::InquiryAbstractValue::createFrom(
      [watch, post](const Summary& summary) {
        if (watch->isLive()) post(summary);
      },
      repository, readModel);
}

boost::shared_ptr<application::AbstractAppEvent> InRemoteAccessSteps::frontEvent(const ReadModel& inquiry,
                                                                                 MinimizeAsk asks)
{
  bool minimize = false;
  if (inquiry && inquiry->isWithActiveRemoteAccess()) {
    const auto* session = dynamic_cast<const application::dm::SessionImpl*>(inquiry->assignedSession().get());
    minimize = session && (session->*asks)();
  }
  if (minimize) return application::AppEvent<application::UI_MINIMIZE>::create();
  return application::AppEvent<application::UI_RESTORE>::create();
}
