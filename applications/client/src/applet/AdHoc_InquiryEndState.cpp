#include "applet/AdHoc_InquiryEndState.h"

#pragma push_macro("emit")
#undef emit
#include "delegate/ReceiverWatch.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "presentation/applet/AppEvent.h"
#include "presentation/applet/AppStateMachine.h"
#include "service/DO_Repository.h"
#pragma pop_macro("emit")

#include "applet/SummaryWindows.h"

#include <memory>

namespace {

using LeaveSessionEvent =
    application::AppEvent<application::LEAVE_SESSION_EVENT, SmartPtr<application::dm::InquiryAbstractValue>>;

}  // namespace

AdHoc_InquiryEndState* AdHoc_InquiryEndState::createAndAddTo(application::AppStateMachine& machine,
                                                             application::service::DO_Repository& repository,
                                                             const boost::function<boost::shared_ptr<MainView>()>&)
{
  return new AdHoc_InquiryEndState(machine, repository);
}

AdHoc_InquiryEndState::AdHoc_InquiryEndState(application::AppStateMachine& machine,
                                             application::service::DO_Repository& repository)
    : application::AppState("AdHoc_InquiryEndState", machine, repository), mMachine(machine)
{
}

AdHoc_InquiryEndState::~AdHoc_InquiryEndState() { disconnect_all(); }

void AdHoc_InquiryEndState::onEntry(QEvent* event)
{
  application::AppState::onEntry(event);
  const auto* leave = dynamic_cast<const LeaveSessionEvent*>(event);
  const SmartPtr<application::dm::InquiryAbstractValue> summary =
      leave ? leave->value1 : SmartPtr<application::dm::InquiryAbstractValue>();
  const SmartPtr<application::dm::KeepNotConfirmedInquiryAbstracts> keeper =
      objects()->instance<application::dm::KeepNotConfirmedInquiryAbstracts>();
  if (keeper && application::dm::KeepNotConfirmedInquiryAbstracts::abstractShouldBeShown(summary)) {
    const application::dm::UUID id = keeper->add(summary);
    // Cut only when the state goes, not on its exit: a window closed in a
    // later state still confirms.
    const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
    AdHoc_InquiryEndState* self = this;
    createAndShowViews(summary, [watch, self, id] {
      if (watch->isLive()) self->onClose(id);
    });
  }
  post2EventBus(application::AppEvent<application::DONE_EVENT>::create());
}

void AdHoc_InquiryEndState::onExit(QEvent* event) { application::AppState::onExit(event); }

void AdHoc_InquiryEndState::createAndShowViews(const SmartPtr<application::dm::InquiryAbstractValue>& summary,
                                               const boost::function<void()>& onClose)
{
  SummaryWindows::of(mMachine).open(*objects(), summary, cGeometryKey, onClose);
}

void AdHoc_InquiryEndState::onClose(const application::dm::UUID& id)
{
  if (const SmartPtr<application::dm::KeepNotConfirmedInquiryAbstracts> keeper =
          objects()->instance<application::dm::KeepNotConfirmedInquiryAbstracts>())
    keeper->confirmAbstract(id);
  post2EventBus(application::AppEvent<application::QUIT_IF_START_SCREEN_EVENT>::create());
}
