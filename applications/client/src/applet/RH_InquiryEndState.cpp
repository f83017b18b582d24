#include "applet/RH_InquiryEndState.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "presentation/applet/AppEvent.h"
#include "presentation/applet/AppStateMachine.h"
#include "service/DO_Repository.h"
#pragma pop_macro("emit")

#include "applet/SummaryWindows.h"

namespace {

using Summary = SmartPtr<application::dm::InquiryAbstractValue>;
using LeaveSessionEvent = application::AppEvent<application::LEAVE_SESSION_EVENT, Summary>;
using Keeper = application::dm::KeepNotConfirmedInquiryAbstracts;

}  // namespace

RH_InquiryEndState* RH_InquiryEndState::createAndAddTo(application::AppStateMachine& machine,
                                                       application::service::DO_Repository& repository,
                                                       const MainViewGetter& mainView)
{
  return new RH_InquiryEndState(machine, repository, mainView);
}

RH_InquiryEndState::RH_InquiryEndState(application::AppStateMachine& machine,
                                       application::service::DO_Repository& repository,
                                       const MainViewGetter& mainView)
    : application::AppState("RH_InquiryEndState", machine, repository), mMachine(machine), mMainView(mainView)
{
}

RH_InquiryEndState::~RH_InquiryEndState() { disconnect_all(); }

void RH_InquiryEndState::onEntry(QEvent* event)
{
  application::AppState::onEntry(event);
  const auto* leave = dynamic_cast<const LeaveSessionEvent*>(event);
  const Summary summary = leave ? leave->value1 : Summary();
  tryShowAbstract(summary);
  if (summary && summary->reasonOfCreation == application::dm::SessionForRemoteHostAccess)
    post2EventBus(application::AppEvent<application::RH_SESSION_DONE_EVENT>::create());
  else
    post2EventBus(application::AppEvent<application::ADHOC_SESSION_DONE_EVENT>::create());
}

void RH_InquiryEndState::tryShowAbstract(const Summary& summary)
{
  if (!Keeper::abstractShouldBeShown(summary)) return;
  const SmartPtr<Keeper> keeper = objects()->instance<Keeper>();
  if (!keeper) return;
  const application::dm::UUID id = keeper->add(summary);
  // The window lives on after this visit and confirms its own summary.
  createAndShowViews(summary, [keeper, id] { keeper->confirmAbstract(id); });
}

void RH_InquiryEndState::createAndShowViews(const Summary& summary, const boost::function<void()>& onClose)
{
  SummaryWindows::of(mMachine).open(*objects(), summary, cGeometryKey, onClose);
}

void RH_InquiryEndState::onExit(QEvent* event) { application::AppState::onExit(event); }
