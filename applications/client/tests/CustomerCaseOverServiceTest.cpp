// A support case of the customer module from the typed number to the leave
// decision, over the local service program: the customer types a
// supporter's session number on the start screen and starts; the machine
// waits; the supporter's program takes the case and the in-session view
// comes up; the supporter closes the case and the summary window opens
// while the machine returns to the start screen; closing the window
// confirms the summary and asks whether to leave. A customer whom the
// supporter removes from the waiting case goes back to the start screen
// once and stays there. The customer's states are the real ones on his
// program's facade; the local computer's link to its inquiry is a double
// that names his inquiry once he attends it (and still names it after he
// was removed, as a link that lags behind would).
#include "support/StartOverService.h"
#include "support/InquiryStateDoubles.h"

#include "support/DialogTesting.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/product/ProductRole.h"
#pragma pop_macro("emit")

#include "applet/AdHoc_InquiryEndState.h"
#include "applet/AdHoc_RemoteAccessState.h"
#include "applet/AdHoc_StartScreenState.h"
#include "applet/AdHoc_WaitingState.h"
#include "applet/SummaryWindows.h"
#include "presentation/UI/InRemoteAccessView.h"
#include "presentation/UI/SingleEndView.h"
#include "presentation/UI/StartView.h"
#include "presentation/UI/WaitingView.h"
#include "ui_StartView.h"

#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

using namespace client::testing;
using namespace application;

// A number of the programs' product generation (9).
constexpr const char* cCaseNumber = "12341001";

bool step(bool ok, const std::string& what)
{
  EXPECT_TRUE(ok) << what;
  return ok;
}

// The customer's program over the service with the customer module's real
// states, on the start screen; Anna's case behind the number.
struct CustomerProgram {
  explicit CustomerProgram(const sl::Url& rpcUrl) : world(rpcUrl) {}
  ~CustomerProgram()
  {
    if (m) {
      SummaryWindows::of(m->machine).closeAll();
      m->machine.stop();
    }
    membership->current.reset();
    model.reset();
    m.reset();
    windows.reset();
    settle();
    if (keeper) keeper->onShutdownBegin();
    if (world.computer) world.computer->membership.reset();
  }

  bool make()
  {
    if (!world.make()) return false;
    annas = world.annasCaseBehind(cCaseNumber);
    if (!step(bool(annas), "Anna's case")) return false;

    application::service::DO_Repository& facade = *world.customer.facade;
    facade.localRepo()->creator().registerType<dm::ProductRole>();
    facade.localRepo()->creator().registerType<dm::KeepNotConfirmedInquiryAbstracts>();
    const SmartPtr<dm::ProductRole> role =
        facade.createLocalSingleton<dm::ProductRole>(tirem::guest, norvale::UndefinedUsagemode);
    facade.localRepo()->add(SmartPtr<dm::DomainObject>(role.get()));
    role->set(norvale::STARTED_BY_USER_AS_INTERACTIVE);
    // The first session asks for root rights; nothing may start.
    world.customer.stack.registry->registerType("ExecuteService", SmartPtr<::service::Service>(execute.get()));
    keeper = facade.instance<dm::KeepNotConfirmedInquiryAbstracts>();
    if (!step(bool(keeper), "the summaries' keeper")) return false;
    world.computer->membership = SmartPtr<dm::LocalComputerInquiry>(membership.get());

    const auto mainView = [this] { return windows->mainView(); };
    using Maker = TestMachine::Maker;
    m = std::make_unique<TestMachine>(
        facade, Edition::CustomerModule,
        std::map<std::string, Maker>{
            {"AdHoc_StartScreenState",
             [this, mainView](AppStateMachine& machine, application::service::DO_Repository& r) {
               return AdHoc_StartScreenState::createAndAddTo(machine, r, &world.customer.commandLine, mainView,
                                                             [this] { windows->createNewMainView(); });
             }},
            {"AdHoc_WaitingState",
             [mainView](AppStateMachine& machine, application::service::DO_Repository& r) {
               return AdHoc_WaitingState::createAndAddTo(machine, r, mainView);
             }},
            {"AdHoc_RemoteAccessState",
             [mainView](AppStateMachine& machine, application::service::DO_Repository& r) {
               return AdHoc_RemoteAccessState::createAndAddTo(machine, r, mainView);
             }},
            {"AdHoc_InquiryEndState", [mainView](AppStateMachine& machine, application::service::DO_Repository& r) {
               return AdHoc_InquiryEndState::createAndAddTo(machine, r, mainView);
             }}});
    windows = std::make_unique<MainViewHolder>(facade, m->machine.eventBus(), &world.customer.commandLine);
    m->startIn("ShowNotConfirmedInquiryAbstractsState");
    m->post(DONE_EVENT);
    return step(m->current() == "AdHoc_StartScreenState", "the start screen");
  }

  // The window's content view.
  QWidget* content() const
  {
    const boost::shared_ptr<MainView> window = windows->mainView();
    auto* area = window ? window->findChild<QStackedWidget*>(QStringLiteral("MainStackedWidget")) : nullptr;
    return area ? area->currentWidget() : nullptr;
  }

  // The customer types the number and starts; once he attends, the
  // computer's link names his inquiry through its read model, and the
  // machine waits.
  bool startsTheCase()
  {
    auto* start = m->real<AdHoc_StartScreenState>("AdHoc_StartScreenState");
    if (!step(start->startView() != nullptr && content() == start->startView(), "the start view in the window"))
      return false;
    Ui_StartView* ui = start->startView()->form();
    ui->lineEditRemoteSupportId->setFocus();
    StartOverService::typeKeys(ui->lineEditRemoteSupportId, QString::fromLatin1(cCaseNumber));
    if (!step(StartOverService::waitFor([&] { return ui->pushButtonStartRemoteSupport->isEnabled(); }),
              "the case found open"))
      return false;
    QTest::mouseClick(ui->pushButtonStartRemoteSupport, Qt::LeftButton);
    if (!step(StartOverService::waitFor([&] { return bool(customersEntry()); }), "the customer attends"))
      return false;
    // Her program made the case hers; she gives it up for the moment.
    annas->unassignSupporter();
    annas->unreserveSupporter();

    application::service::DO_Repository& facade = *world.customer.facade;
    SmartPtr<dm::Inquiry> his;
    facade.findOnServer(dm::Identity(annas->getIdentity()), [&his](const SmartPtr<dm::DomainObject>& found) {
      his = SmartPtr<dm::Inquiry>(dynamic_cast<dm::Inquiry*>(found.get()));
    }, {});
    if (!step(StartOverService::waitFor([&] { return bool(his); }), "his copy of the case")) return false;
    hx::ErrorID failed = hx::NoError;
    facade.createInquiryRdModelProjection(
        his, [this](const SmartPtr<dm::InquiryRdModelProjection>& made) { model = made; },
        [&failed](hx::ErrorID error) { failed = error; });
    if (!step(StartOverService::waitFor([&] { return bool(model) || failed != hx::NoError; }) && model,
              "his read model"))
      return false;
    const SmartPtr<dm::User> customer(world.customersUser.get());
    if (!step(StartOverService::waitFor([&] { return model->isClientOfInquiry(customer) && model->isUnclaimed(); }),
              "his read model names him, unclaimed"))
      return false;
    membership->current = model;
    membership->myself = customer;
    membership->notifyChange();
    if (!step(StartOverService::waitFor([&] { return m->current() == "AdHoc_WaitingState"; }), "waiting"))
      return false;
    // Nobody has taken the case: he keeps waiting.
    return step(!StartOverService::waitFor([&] { return m->current() != "AdHoc_WaitingState"; }, 300),
                "still waiting");
  }

  // The customer's entry in Anna's copy of the case, while he attends.
  SmartPtr<dm::ClientInInquiryDescription> customersEntry() const
  {
    for (const auto& client : annas->getClients())
      if (client->isSameUser(world.customersUser->userIdentity()) && client->isAvailable()) return client;
    return SmartPtr<dm::ClientInInquiryDescription>();
  }

  StartOverService world;
  SmartPtr<dm::Inquiry> annas;
  SmartPtr<dm::KeepNotConfirmedInquiryAbstracts> keeper;
  SmartPtr<RecordingRootRights> execute{new RecordingRootRights};
  SmartPtr<FakeLocalComputerInquiry> membership{new FakeLocalComputerInquiry};
  SmartPtr<dm::InquiryRdModelProjection> model;
  // The machine's states reach the windows: the machine goes first.
  std::unique_ptr<MainViewHolder> windows;
  std::unique_ptr<TestMachine> m;
};

class CustomerCaseOverService : public ::testing::Test {
protected:
  void SetUp() override
  {
    localService = std::make_unique<nsvc::test::ServiceProcess>(NORVALE_SERVICE_EXE);
    ASSERT_TRUE(localService->started()) << "norvale-service did not start";
  }
  template <class Body>
  void run(Body&& body)
  {
    const sl::Url rpcUrl("127.0.0.1", localService->port("rpc"));
    inDialogApplication([&] {
      CustomerProgram program(rpcUrl);
      if (program.make() && program.startsTheCase()) body(program);
    });
  }
  std::unique_ptr<nsvc::test::ServiceProcess> localService;
};

TEST_F(CustomerCaseOverService, FromTheTypedNumberThroughWaitingAndTheSessionToTheSummaryAndTheLeaveDecision)
{
  run([](CustomerProgram& p) {
    TestMachine& m = *p.m;
    auto* waiting = m.real<AdHoc_WaitingState>("AdHoc_WaitingState");
    EXPECT_EQ(p.content(), waiting->waitingView());

    // Anna takes the case.
    p.annas->overtakeInquiryBySupporter(p.world.annasSupporter);
    ASSERT_TRUE(StartOverService::waitFor([&] { return m.current() == "AdHoc_RemoteAccessState"; })) << m.current();
    auto* session = m.real<AdHoc_RemoteAccessState>("AdHoc_RemoteAccessState");
    ASSERT_NE(session->inSessionView(), nullptr);
    EXPECT_EQ(p.content(), session->inSessionView());
    EXPECT_EQ(p.execute->requests.size(), 1u);

    // Anna closes it: the summary window, and the start screen again.
    p.annas->close();
    ASSERT_TRUE(StartOverService::waitFor([&] { return !SummaryWindows::of(m.machine).windows().empty(); }))
        << m.current();
    ASSERT_TRUE(StartOverService::waitFor([&] { return m.current() == "AdHoc_StartScreenState"; })) << m.current();
    EXPECT_EQ(m.probe.count(LEAVE_SESSION_EVENT), 1);
    EXPECT_EQ(m.probe.count(CANCEL_EVENT), 0) << "no way back through waiting";
    ASSERT_EQ(p.keeper->abtracts().size(), 1u);
    SingleEndView* summary = SummaryWindows::of(m.machine).windows().front();
    EXPECT_TRUE(summary->isVisible());

    // Closing it confirms the summary and asks whether to leave.
    summary->close();
    ASSERT_TRUE(StartOverService::waitFor([&] { return m.current() == "decideToLeaveApplication"; })) << m.current();
    EXPECT_TRUE(p.keeper->abtracts().empty());
  });
}

TEST_F(CustomerCaseOverService, ACustomerTheSupporterRemovedWhileWaitingMakesOneRoundAndStays)
{
  run([](CustomerProgram& p) {
    TestMachine& m = *p.m;
    const SmartPtr<dm::ClientInInquiryDescription> entry = p.customersEntry();
    ASSERT_TRUE(entry);
    p.annas->kickedBySupporter(entry, {}, {});
    ASSERT_TRUE(StartOverService::waitFor([&] { return m.current() == "AdHoc_StartScreenState"; })) << m.current();
    ASSERT_TRUE(p.membership->withinActiveInquiry()) << "the link still names the open case";
    // The link announces its unchanged state again, as it does on every
    // change of the case.
    for (int i = 0; i < 3; ++i) {
      p.membership->notifyChange();
      StartOverService::waitFor([] { return false; }, 200);
    }
    EXPECT_EQ(m.current(), "AdHoc_StartScreenState");
    EXPECT_EQ(m.real<AdHoc_StartScreenState>("AdHoc_StartScreenState")->stateEntered(), 2u) << "one round, no more";
    EXPECT_EQ(m.probe.count(ENTER_WAIT_FOR_SUPPORTER_EVENT), 1);
    EXPECT_EQ(m.probe.count(CANCEL_EVENT), 1);
  });
}

}  // namespace
