#include "applet/ShowNotConfirmedInquiryAbstractsState.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/product/ProductRole.h"
#include "log/FullLog.h"
#include "presentation/applet/AppEvent.h"
#include "presentation/applet/AppStateMachine.h"
#include "service/DO_Repository.h"
#pragma pop_macro("emit")

#include "applet/SummaryWindows.h"

#include <deque>

ShowNotConfirmedInquiryAbstractsState* ShowNotConfirmedInquiryAbstractsState::createAndAddTo(
    application::AppStateMachine& machine, application::service::DO_Repository& repository)
{
  return new ShowNotConfirmedInquiryAbstractsState(machine, repository);
}

ShowNotConfirmedInquiryAbstractsState::ShowNotConfirmedInquiryAbstractsState(
    application::AppStateMachine& machine, application::service::DO_Repository& repository)
    : application::AppState("ShowNotConfirmedInquiryAbstractsState", machine, repository), mMachine(machine)
{
}

ShowNotConfirmedInquiryAbstractsState::~ShowNotConfirmedInquiryAbstractsState() { disconnect_all(); }

void ShowNotConfirmedInquiryAbstractsState::onEntry(QEvent* event)
{
  application::AppState::onEntry(event);
  const SmartPtr<application::dm::ProductRole> role = objects()->instance<application::dm::ProductRole>();
  if (role && role->isInteractiveMode()) createAndShowViewForEachAbstract();
  post2EventBus(application::AppEvent<application::DONE_EVENT>::create());
}

void ShowNotConfirmedInquiryAbstractsState::onExit(QEvent* event)
{
  disconnect_all();
  application::AppState::onExit(event);
}

void ShowNotConfirmedInquiryAbstractsState::createAndShowViewForEachAbstract()
{
  const SmartPtr<application::dm::KeepNotConfirmedInquiryAbstracts> keeper =
      objects()->instance<application::dm::KeepNotConfirmedInquiryAbstracts>();
  if (!keeper) return;
  const std::deque<application::dm::UUID> ids = keeper->abtracts();
  for (const application::dm::UUID& id : ids) {
    const SmartPtr<application::dm::InquiryAbstractValue> summary = keeper->find(id);
    if (!summary) {
      HX_LOG(hx::LogError) << "removing the unreadable support-case summary " << static_cast<const std::string&>(id);
      keeper->confirmAbstract(id);
      continue;
    }
    createAndShowViews(summary, keeper->confirmAbstractEvent(id));
  }
}

void ShowNotConfirmedInquiryAbstractsState::createAndShowViews(
    const SmartPtr<application::dm::InquiryAbstractValue>& summary, const boost::function<void()>& onClose)
{
  SummaryWindows::of(mMachine).open(*objects(), summary, cGeometryKey, onClose);
}
