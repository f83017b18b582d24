#pragma once
// A program with the keeper of unconfirmed summaries over the run's
// settings, started with a process privilege the test chooses, and the
// machine of one edition whose real states are the summary-window states;
// the machine's record of open summary windows. Main thread of the child.
#pragma push_macro("emit")
#undef emit
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/product/ProductRole.h"
#include "support/SummaryValues.h"
#pragma pop_macro("emit")
#include "support/StateMachineWorld.h"

#include "applet/AdHoc_InquiryEndState.h"
#include "applet/ShowNotConfirmedInquiryAbstractsState.h"
#include "applet/SummaryWindows.h"
#include "presentation/UI/SingleEndView.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace client::testing {

struct SummaryWindowsWorld : ClientWorld {
  using Keeper = application::dm::KeepNotConfirmedInquiryAbstracts;

  explicit SummaryWindowsWorld(norvale::PrivilegeOfProcess privilege = norvale::STARTED_BY_USER_AS_INTERACTIVE,
                               const Options& options = Options())
      : ClientWorld(options)
  {
    facade->instance<application::dm::ProductRole>()->set(privilege);
    facade->localRepo()->creator().registerType<Keeper>();
    keeper = facade->instance<Keeper>();
    settle();
  }
  ~SummaryWindowsWorld()
  {
    machine.reset();
    keeper->onShutdownBegin();
    keeper.reset();
  }
  // The machine, started in `first`.
  void startIn(const std::string& first, Edition edition = Edition::CustomerModule)
  {
    using application::AppStateMachine;
    using application::service::DO_Repository;
    machine = std::make_unique<TestMachine>(
        *facade, edition,
        std::map<std::string, TestMachine::Maker>{
            {"ShowNotConfirmedInquiryAbstractsState",
             [](AppStateMachine& m, DO_Repository& r) {
               return ShowNotConfirmedInquiryAbstractsState::createAndAddTo(m, r);
             }},
            {"AdHoc_InquiryEndState", [this](AppStateMachine& m, DO_Repository& r) {
               return AdHoc_InquiryEndState::createAndAddTo(m, r, mainViews.getter());
             }}});
    machine->startIn(first);
  }
  std::vector<SingleEndView*> windows() const { return SummaryWindows::of(machine->machine).windows(); }

  SmartPtr<Keeper> keeper;
  MainViewHolder mainViews{*facade, bus, &commandLine};
  std::unique_ptr<TestMachine> machine;
};

}  // namespace client::testing
