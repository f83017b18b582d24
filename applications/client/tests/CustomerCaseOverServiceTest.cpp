// A support case of the customer module from the typed number to the leave
// decision, over the local service program: the customer types a
// supporter's session number on the start screen and starts; the machine
// waits; the supporter's program takes the case and the in-session view
// comes up; the supporter closes the case and the summary window opens
// while the machine returns to the start screen; closing the window
// confirms the summary and asks whether to leave. The customer's states are
// the real ones on his program's facade; the local computer's link to its
// inquiry is a double that names his inquiry once he attends it.
#include "support/StartOverService.h"
#include "support/InquiryStateDoubles.h"

#include "support/DialogTesting.h"

#pragma push_macro("emit")
#undef emit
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

class CustomerCaseOverService : public ::testing::Test {
protected:
  void SetUp() override
  {
    localService = std::make_unique<nsvc::test::ServiceProcess>(NORVALE_SERVICE_EXE);
    ASSERT_TRUE(localService->started()) << "norvale-service did not start";
  }
  std::unique_ptr<nsvc::test::ServiceProcess> localService;
};

TEST_F(CustomerCaseOverService, FromTheTypedNumberThroughWaitingAndTheSessionToTheSummaryAndTheLeaveDecision)
{
  const sl::Url rpcUrl("127.0.0.1", localService->port("rpc"));
  inDialogApplication([&] {
    StartOverService world(rpcUrl);
    if (!world.make()) return;
    const SmartPtr<dm::Inquiry> annas = world.annasCaseBehind(cCaseNumber);
    ASSERT_TRUE(annas);
    application::service::DO_Repository& facade = *world.customer.facade;
    facade.localRepo()->creator().registerType<dm::ProductRole>();
    facade.localRepo()->creator().registerType<dm::KeepNotConfirmedInquiryAbstracts>();
    const SmartPtr<dm::ProductRole> role =
        facade.createLocalSingleton<dm::ProductRole>(tirem::guest, norvale::UndefinedUsagemode);
    facade.localRepo()->add(SmartPtr<dm::DomainObject>(role.get()));
    role->set(norvale::STARTED_BY_USER_AS_INTERACTIVE);
    // The first session asks for root rights; nothing may start.
    SmartPtr<RecordingRootRights> execute(new RecordingRootRights);
    world.customer.stack.registry->registerType("ExecuteService", SmartPtr<::service::Service>(execute.get()));
    const SmartPtr<dm::KeepNotConfirmedInquiryAbstracts> keeper = facade.instance<dm::KeepNotConfirmedInquiryAbstracts>();
    ASSERT_TRUE(keeper);
    SmartPtr<FakeLocalComputerInquiry> membership(new FakeLocalComputerInquiry);
    world.computer->membership = SmartPtr<dm::LocalComputerInquiry>(membership.get());
    SmartPtr<dm::InquiryRdModelProjection> model;
    {
      std::unique_ptr<MainViewHolder> windows;
      using Maker = TestMachine::Maker;
      TestMachine m(facade, Edition::CustomerModule,
                    std::map<std::string, Maker>{
                        {"AdHoc_StartScreenState",
                         [&](AppStateMachine& machine, application::service::DO_Repository& r) {
                           return AdHoc_StartScreenState::createAndAddTo(
                               machine, r, &world.customer.commandLine, [&] { return windows->mainView(); },
                               [&] { windows->createNewMainView(); });
                         }},
                        {"AdHoc_WaitingState",
                         [&](AppStateMachine& machine, application::service::DO_Repository& r) {
                           return AdHoc_WaitingState::createAndAddTo(machine, r, [&] { return windows->mainView(); });
                         }},
                        {"AdHoc_RemoteAccessState",
                         [&](AppStateMachine& machine, application::service::DO_Repository& r) {
                           return AdHoc_RemoteAccessState::createAndAddTo(machine, r,
                                                                          [&] { return windows->mainView(); });
                         }},
                        {"AdHoc_InquiryEndState", [&](AppStateMachine& machine, application::service::DO_Repository& r) {
                           return AdHoc_InquiryEndState::createAndAddTo(machine, r,
                                                                        [&] { return windows->mainView(); });
                         }}});
      windows = std::make_unique<MainViewHolder>(facade, m.machine.eventBus(), &world.customer.commandLine);
      const auto content = [&]() -> QWidget* {
        const boost::shared_ptr<MainView> window = windows->mainView();
        auto* area = window ? window->findChild<QStackedWidget*>(QStringLiteral("MainStackedWidget")) : nullptr;
        return area ? area->currentWidget() : nullptr;
      };
      m.startIn("ShowNotConfirmedInquiryAbstractsState");
      m.post(DONE_EVENT);
      ASSERT_EQ(m.current(), "AdHoc_StartScreenState");
      auto* start = m.real<AdHoc_StartScreenState>("AdHoc_StartScreenState");
      ASSERT_NE(start->startView(), nullptr);
      EXPECT_EQ(content(), start->startView());

      // The customer types the supporter's number and starts.
      Ui_StartView* ui = start->startView()->form();
      ui->lineEditRemoteSupportId->setFocus();
      StartOverService::typeKeys(ui->lineEditRemoteSupportId, QString::fromLatin1(cCaseNumber));
      ASSERT_TRUE(StartOverService::waitFor([&] { return ui->pushButtonStartRemoteSupport->isEnabled(); }))
          << "the case was not found open";
      QTest::mouseClick(ui->pushButtonStartRemoteSupport, Qt::LeftButton);
      ASSERT_TRUE(StartOverService::waitFor([&] {
        for (const auto& client : annas->getClients())
          if (client->isSameUser(world.customersUser->userIdentity()) && client->isAvailable()) return true;
        return false;
      })) << "the customer does not attend";

      // The computer's link now names his inquiry, through its read model.
      SmartPtr<dm::Inquiry> his;
      facade.findOnServer(dm::Identity(annas->getIdentity()), [&](const SmartPtr<dm::DomainObject>& found) {
        his = SmartPtr<dm::Inquiry>(dynamic_cast<dm::Inquiry*>(found.get()));
      }, {});
      ASSERT_TRUE(StartOverService::waitFor([&] { return bool(his); })) << "his copy of the case";
      hx::ErrorID failed = hx::NoError;
      facade.createInquiryRdModelProjection(
          his, [&](const SmartPtr<dm::InquiryRdModelProjection>& made) { model = made; },
          [&failed](hx::ErrorID error) { failed = error; });
      ASSERT_TRUE(StartOverService::waitFor([&] { return bool(model) || failed != hx::NoError; }));
      ASSERT_TRUE(model) << failed;
      ASSERT_TRUE(StartOverService::waitFor([&] {
        return model->isClientOfInquiry(SmartPtr<dm::User>(world.customersUser.get()));
      }));
      membership->current = model;
      membership->myself = SmartPtr<dm::User>(world.customersUser.get());
      membership->notifyChange();
      ASSERT_TRUE(StartOverService::waitFor([&] { return m.current() == "AdHoc_WaitingState"; })) << m.current();
      auto* waiting = m.real<AdHoc_WaitingState>("AdHoc_WaitingState");
      EXPECT_EQ(content(), waiting->waitingView());

      // Anna takes the case.
      annas->overtakeInquiryBySupporter(world.annasSupporter);
      ASSERT_TRUE(StartOverService::waitFor([&] { return m.current() == "AdHoc_RemoteAccessState"; }))
          << m.current();
      auto* session = m.real<AdHoc_RemoteAccessState>("AdHoc_RemoteAccessState");
      ASSERT_NE(session->inSessionView(), nullptr);
      EXPECT_EQ(content(), session->inSessionView());
      EXPECT_EQ(execute->requests.size(), 1u);

      // Anna closes it: the summary window, and the start screen again.
      annas->close();
      ASSERT_TRUE(StartOverService::waitFor([&] { return !SummaryWindows::of(m.machine).windows().empty(); }))
          << m.current();
      ASSERT_TRUE(StartOverService::waitFor([&] { return m.current() == "AdHoc_StartScreenState"; }))
          << m.current();
      EXPECT_EQ(m.probe.count(LEAVE_SESSION_EVENT), 1);
      EXPECT_EQ(m.probe.count(CANCEL_EVENT), 0) << "no way back through waiting";
      ASSERT_EQ(keeper->abtracts().size(), 1u);
      SingleEndView* summary = SummaryWindows::of(m.machine).windows().front();
      EXPECT_TRUE(summary->isVisible());

      // Closing it confirms the summary and asks whether to leave.
      summary->close();
      ASSERT_TRUE(StartOverService::waitFor([&] { return m.current() == "decideToLeaveApplication"; }))
          << m.current();
      EXPECT_TRUE(keeper->abtracts().empty());
      SummaryWindows::of(m.machine).closeAll();
      membership->current.reset();
      model.reset();
      m.post(QUIT_EVENT);
      m.machine.stop();
      windows->destroyMainView();
      settle();
    }
    keeper->onShutdownBegin();
    world.computer->membership.reset();
  });
}

}  // namespace
