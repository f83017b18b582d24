#pragma once
// The remote host's machine for the tests of its screen states: a process
// started by the service as interactive, the keeper of unconfirmed
// summaries and the record of summary windows, the local computer taking
// part in an inquiry whose read model the test sets, the main window as the
// UI controller holds it, and the remote host's transition table with the
// real await-session, start screen, waiting, support session and inquiry
// end states (every other state records). The facade can hold the company
// look-ups back, and with them every summary being built. Main thread of
// the child only.
#include "support/InquiryStateDoubles.h"
#include "support/SummaryWindowsWorld.h"

#include "applet/RH_AwaitSessionState.h"
#include "applet/RH_InquiryEndState.h"
#include "applet/RH_StartScreenState.h"
#include "applet/RH_SupportSessionState.h"
#include "applet/RH_WaitingState.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace client::testing {

// A facade whose company look-ups wait, while `holding`, until the test
// releases them; they then fail as the isolated facade's do.
class HoldingCompanyLookups : public application::service::DO_Repository {
public:
  explicit HoldingCompanyLookups(::service::ServiceRepository* services) : DO_Repository(services, ISOLATED_SETUP) {}
  void findCompanyAccountFromCompanyAccountNameIdentity(const application::dm::CompanyAccountNameIdentity& name,
                                                        const Success& success, const Failure& failure) override
  {
    if (!holding) {
      DO_Repository::findCompanyAccountFromCompanyAccountNameIdentity(name, success, failure);
      return;
    }
    held.push_back(failure);
  }
  // Answers every held look-up.
  void releaseAll()
  {
    std::vector<Failure> answering;
    answering.swap(held);
    for (const Failure& failure : answering)
      if (failure) failure(hx::hx_DoesNotExists);
  }
  bool holding = false;
  std::vector<Failure> held;
};

// The read model of this computer's inquiry, with the session the test
// binds.
class HostRdModel : public ClientRdModel {
public:
  SmartPtr<application::dm::Session> session;
  bool hasAssignedSession() const override { return bool(session); }
  SmartPtr<application::dm::Session> assignedSession() const override { return session; }
};

// Which callables the remote host's states get; a state made without them
// is refused.
struct RemoteHostMakers {
  bool getter = true, maker = true, remover = true;
};

struct RemoteHostWorld : SummaryWindowsWorld {
  using Makers = RemoteHostMakers;

  explicit RemoteHostWorld(const Makers& given = Makers())
      : SummaryWindowsWorld(norvale::STARTED_BY_SERVICE_AS_INTERACTIVE, holdingOptions()), given(given)
  {
    model->client = SmartPtr<application::dm::User>(user.get());
    computer->membership = SmartPtr<application::dm::LocalComputerInquiry>(membership.get());
    computer->loggedOn = user;
    using application::AppStateMachine;
    using application::service::DO_Repository;
    const auto getter = [this] { return this->given.getter ? mainViews.getter() : boost::function<boost::shared_ptr<MainView>()>(); };
    const auto maker = [this] { return this->given.maker ? mainViews.maker() : boost::function<void()>(); };
    m = std::make_unique<TestMachine>(
        *facade, Edition::RemoteHost,
        std::map<std::string, TestMachine::Maker>{
            {"RH_AwaitSessionState",
             [this](AppStateMachine& machine, DO_Repository& r) {
               return RH_AwaitSessionState::createAndAddTo(
                   machine, r, this->given.remover ? mainViews.destroyer() : boost::function<void()>());
             }},
            {"RH_StartScreenState",
             [this, getter, maker](AppStateMachine& machine, DO_Repository& r) {
               return RH_StartScreenState::createAndAddTo(machine, r, &commandLine, getter(), maker());
             }},
            {"RH_WaitingState",
             [getter](AppStateMachine& machine, DO_Repository& r) {
               return RH_WaitingState::createAndAddTo(machine, r, getter());
             }},
            {"RH_SupportSessionState",
             [getter, maker](AppStateMachine& machine, DO_Repository& r) {
               return RH_SupportSessionState::createAndAddTo(machine, r, getter(), maker());
             }},
            {"RH_InquiryEndState", [getter](AppStateMachine& machine, DO_Repository& r) {
               return RH_InquiryEndState::createAndAddTo(machine, r, getter());
             }}});
    caught = std::make_unique<InquiryCatch>(m->machine.eventBus());
  }
  ~RemoteHostWorld()
  {
    caught.reset();
    m.reset();
  }
  static Options holdingOptions()
  {
    Options options;
    options.role = tirem::remoteHost;
    options.makeFacade = [](::service::ServiceRepository* services) -> application::service::DO_Repository* {
      return new HoldingCompanyLookups(services);
    };
    return options;
  }

  // The machine after the start-up path, resting in waiting for sessions.
  void rest()
  {
    m->startIn("ShowNotConfirmedInquiryAbstractsState");
    m->post(application::DONE_EVENT);
  }
  // The local computer takes part in the inquiry as `member` (the
  // logged-on user when null).
  void joins(SmartPtr<application::dm::User> member = SmartPtr<application::dm::User>())
  {
    membership->current = ReadModel(model.get());
    membership->myself = member ? member : SmartPtr<application::dm::User>(user.get());
  }
  // The read model announces a change and the machine follows.
  void change()
  {
    model->notifyChange();
    settle();
  }
  // The summary is built from look-ups that answer late.
  bool reaches(const std::string& state)
  {
    return within(3000, [this, state] { return m->current() == state; });
  }
  // The open summary windows of this machine's record.
  std::vector<SingleEndView*> windows() const { return SummaryWindows::of(m->machine).windows(); }
  HoldingCompanyLookups& lookups() const { return *dynamic_cast<HoldingCompanyLookups*>(facade.get()); }

  RH_AwaitSessionState* await() const { return m->real<RH_AwaitSessionState>("RH_AwaitSessionState"); }
  RH_StartScreenState* start() const { return m->real<RH_StartScreenState>("RH_StartScreenState"); }
  RH_WaitingState* waiting() const { return m->real<RH_WaitingState>("RH_WaitingState"); }
  RH_SupportSessionState* session() const { return m->real<RH_SupportSessionState>("RH_SupportSessionState"); }
  // The types of the bus's events among `names`, in order.
  std::vector<int> seen(const std::vector<application::AppEventName>& names) const
  {
    std::vector<int> picked;
    for (int type : m->probe.seen)
      for (application::AppEventName name : names)
        if (type == name) picked.push_back(type);
    return picked;
  }

  Makers given;
  SmartPtr<application::dm::LoggedOnUser> user{new application::dm::LoggedOnUser};
  SmartPtr<HostRdModel> model{new HostRdModel};
  SmartPtr<FakeLocalComputerInquiry> membership{new FakeLocalComputerInquiry};
  std::unique_ptr<TestMachine> m;
  std::unique_ptr<InquiryCatch> caught;
};

}  // namespace client::testing
