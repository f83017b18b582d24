// The remote host's screens over the local service program, the customer's
// program as the remote host and Anna's as the supporter's: "Support
// anfordern ..." in the tray with a preferred company opens the start
// screen, whose "Erstellen" and "Senden" create the support request in the
// company's list; the computer's own inquiry link (the real one, following
// the computer's list of inquiries on the server) names it with the
// customer's user, and the machine waits for a supporter with the waiting
// view; Anna takes the case and opens its session, the session screen
// shows and the tray's icon tells that the screen is being shown (and
// controlled, so the controlled computer's picture shows); she
// closes the case, and the summary window opens while the machine rests
// again with its tray.
#pragma push_macro("emit")
#undef emit
#include "delegate/Signal.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/online/DesiredConnection.h"
#include "support/ScratchFolders.h"
#include "support/SessionWorld.h"
#pragma pop_macro("emit")
#include "support/RemoteHostWorld.h"
#include "support/StartOverService.h"
#include "support/TrayWorld.h"

#include "presentation/UI/RH_Tray.h"
#include "presentation/UI/StartView.h"
#include "presentation/UI/WaitingView.h"
#include "ui_StartView.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using namespace client::testing;
using namespace application;
using Repository = application::service::DO_Repository;

// The program's connection to the server as the tray reads it: online,
// without touching the programs' links to the local service.
class RH_OverServiceConnection : public dm::DesiredConnection {
public:
  bool reconnectIfSettingsChanged() override { return false; }
  void connect() override {}
  void disconnect() override {}
  void report(dm::CurrentOnlineState state) { setCurrentConnectionState(state, hx::NoError); }
};

class RH_StatesOverService : public ::testing::Test {
protected:
  void SetUp() override
  {
    service = std::make_unique<nsvc::test::ServiceProcess>(NORVALE_SERVICE_EXE);
    ASSERT_TRUE(service->started()) << "norvale-service did not start";
  }
  std::unique_ptr<nsvc::test::ServiceProcess> service;
};

TEST_F(RH_StatesOverService, ASupportRequestFromTheTrayLeadsThroughTheStartScreenToWaiting)
{
  const sl::Url rpcUrl("127.0.0.1", service->port("rpc"));
  inDialogApplication([&] {
    StartOverService w(rpcUrl);
    if (!w.make()) return;
    w.customer.config->setPreferedCompanyAccount(StartOverService::cCompanyId);
    // This computer's record and its own inquiry link, as the program's
    // model has them; the tray is online.
    w.computer->pc = w.customerFinds<dm::Computer>("Computer~pc-c");
    ASSERT_TRUE(w.computer->pc);
    w.customer.facade->localRepo()->creator().registerType<dm::LocalComputerInquiryImpl>();
    const SmartPtr<dm::LocalComputerInquiryImpl> link =
        w.customer.facade->createLocalSingleton<dm::LocalComputerInquiryImpl>(
            SmartPtr<dm::LocalComputer>(w.computer.get()));
    ASSERT_TRUE(link);
    w.computer->membership = SmartPtr<dm::LocalComputerInquiry>(link.get());
    w.customer.facade->localRepo()->creator().registerType<RH_OverServiceConnection>();
    const SmartPtr<RH_OverServiceConnection> online(
        dynamic_cast<RH_OverServiceConnection*>(w.customer.facade->instance<dm::DesiredConnection>().get()));
    ASSERT_TRUE(online);
    online->report(dm::ONLINE);
    using Keeper = dm::KeepNotConfirmedInquiryAbstracts;
    w.customer.facade->localRepo()->creator().registerType<Keeper>();
    SmartPtr<Keeper> keeper = w.customer.facade->instance<Keeper>();
    ASSERT_TRUE(keeper);
    Repository& facade = *w.customer.facade;
    HostMainViews views(facade, &w.customer.commandLine);
    {
      TestMachine m(facade, Edition::RemoteHost,
                    {{"RH_AwaitSessionState",
                      [&](AppStateMachine& machine, Repository& r) {
                        return RH_AwaitSessionState::createAndAddTo(machine, r, [&] { views.destroyMainView(); });
                      }},
                     {"RH_StartScreenState",
                      [&](AppStateMachine& machine, Repository& r) {
                        return RH_StartScreenState::createAndAddTo(
                            machine, r, &w.customer.commandLine, [&] { return views.mainView(); },
                            [&] { views.createNewMainView(); });
                      }},
                     {"RH_WaitingState",
                      [&](AppStateMachine& machine, Repository& r) {
                        return RH_WaitingState::createAndAddTo(machine, r, [&] { return views.mainView(); });
                      }},
                     {"RH_SupportSessionState",
                      [&](AppStateMachine& machine, Repository& r) {
                        return RH_SupportSessionState::createAndAddTo(
                            machine, r, [&] { return views.mainView(); }, [&] { views.createNewMainView(); });
                      }},
                     {"RH_InquiryEndState", [&](AppStateMachine& machine, Repository& r) {
                        return RH_InquiryEndState::createAndAddTo(machine, r, [&] { return views.mainView(); });
                      }}});
      views.setBus(m.machine.eventBus());
      m.startIn("ShowNotConfirmedInquiryAbstractsState");
      m.post(DONE_EVENT);
      ASSERT_EQ(m.current(), "RH_AwaitSessionState");
      auto* await = m.real<RH_AwaitSessionState>("RH_AwaitSessionState");
      clickEntry(*await->tray()->frame().menu(), await->tray()->action(RH_Tray::ConnectToRow));
      ASSERT_TRUE(StartOverService::waitFor([&] { return m.current() == "RH_StartScreenState"; })) << m.current();
      auto* start = m.real<RH_StartScreenState>("RH_StartScreenState");
      ASSERT_NE(start->startView(), nullptr);
      Ui_StartView* ui = start->startView()->form();
      QTest::mouseClick(ui->pushButtonSupportRequest_2, Qt::LeftButton);
      ASSERT_TRUE(StartOverService::waitFor([&] { return ui->pushButtonRequestSupport->isEnabled(); }))
          << "the preferred company was not found";
      EXPECT_EQ(ui->pushButtonRequestSupport->text(), QStringLiteral("Erstellen"));
      QTest::mouseClick(ui->pushButtonRequestSupport, Qt::LeftButton);
      ASSERT_EQ(ui->stackedWidget_2->currentIndex(), 1) << "the sender's page";
      for (const auto& [field, text] : {std::pair{ui->lineEditClientCompany, QStringLiteral("Müller GmbH")},
                                        std::pair{ui->lineEditClientName, QStringLiteral("Jürgen €")},
                                        std::pair{ui->lineEditClientPhone, QStringLiteral("+49 30 1234")}}) {
        field->setFocus();
        StartOverService::typeKeys(field, text);
      }
      ui->textEditSupportRequest->setPlainText(QStringLiteral("Der Drucker druckt nicht."));
      const auto before = w.list->inquiryTreatments();
      EXPECT_EQ(ui->pushButtonCreateSupportRequest->text(), QStringLiteral("Senden"));
      ASSERT_TRUE(ui->pushButtonCreateSupportRequest->isEnabled());
      QTest::mouseClick(ui->pushButtonCreateSupportRequest, Qt::LeftButton);
      std::string identity;
      ASSERT_TRUE(StartOverService::waitFor([&] {
        for (const auto& entry : w.list->inquiryTreatments())
          if (std::find(before.begin(), before.end(), entry) == before.end()) identity = std::string(entry);
        return !identity.empty();
      })) << "nothing new in the company's list";

      // The link finds the new inquiry in the computer's list with the
      // customer's user as its client: the machine waits for a supporter.
      ASSERT_TRUE(StartOverService::waitFor([&] { return m.current() == "RH_WaitingState"; })) << m.current();
      const SmartPtr<dm::InquiryRdModelProjection> readModel = link->currentInquiry();
      ASSERT_TRUE(readModel);
      EXPECT_EQ(std::string(readModel->identity()), identity);
      EXPECT_EQ(link->myselfWithinInquiry(), SmartPtr<dm::User>(w.customersUser.get()));
      auto* waiting = m.real<RH_WaitingState>("RH_WaitingState");
      ASSERT_NE(waiting->waitingView(), nullptr);
      EXPECT_EQ(waiting->waitingView()->window(), views.mainView().get());
      EXPECT_EQ(waiting->readModel().get(), readModel.get());
      letRun(300);
      EXPECT_EQ(m.current(), "RH_WaitingState") << "unclaimed, it keeps waiting";

      // Anna takes the case and opens its session: the session screen, and
      // the tray tells that the screen is being shown.
      const auto annas = w.annaFinds<dm::Inquiry>(identity);
      ASSERT_TRUE(annas);
      annas->updateAssignedSupporter(w.annasSupporter);
      ASSERT_TRUE(StartOverService::waitFor([&] { return m.current() == "RH_SupportSessionState"; }))
          << m.current();
      ASSERT_NE(m.real<RH_SupportSessionState>("RH_SupportSessionState")->inSessionView(), nullptr);
      int started = 0;
      hx::ErrorID startFailed = hx::NoError;
      annas->startSession(configuration(scratchFolder("rh-over-service-logs")), w.annasSupporter,
                          [&started] { ++started; }, [&startFailed](hx::ErrorID error) { startFailed = error; });
      ASSERT_TRUE(StartOverService::waitFor([&] { return started > 0 || startFailed != hx::NoError; }));
      ASSERT_EQ(startFailed, hx::NoError);
      // The session makes the customer its presenter and Anna its
      // controller: the icon's tool tip tells both, and the picture is the
      // later row's, the controlled computer's.
      const RH_Tray& tray = *await->tray();
      const auto iconTip = [&] { return tray.frame().icon()->toolTip(); };
      EXPECT_TRUE(StartOverService::waitFor([&] {
        return iconTip().contains(QStringLiteral("\nSie zeigen Ihren Bildschirm."));
      })) << iconTip().toStdString();
      EXPECT_TRUE(tray.isShowing());
      EXPECT_TRUE(iconTip().contains(QStringLiteral("\nIhr Computer wird ferngesteuert."))) << iconTip().toStdString();
      EXPECT_EQ(tray.frame().viewPicture(), QStringLiteral(":/client/trayicon_16x16_hand.png"));
      EXPECT_TRUE(tray.frame().icon()->isVisible());
      EXPECT_EQ(m.current(), "RH_SupportSessionState");

      // She ends the case: the summary window, and the machine rests again.
      annas->close();
      ASSERT_TRUE(StartOverService::waitFor([&] { return m.current() == "RH_AwaitSessionState"; })) << m.current();
      EXPECT_EQ(keeper->abtracts().size(), 1u);
      ASSERT_EQ(SummaryWindows::of(m.machine).windows().size(), 1u);
      EXPECT_TRUE(SummaryWindows::of(m.machine).windows().front()->isVisible());
      EXPECT_EQ(views.mainView(), nullptr);
      EXPECT_TRUE(await->tray()->frame().icon()->isVisible());
      SummaryWindows::of(m.machine).closeAll();
      views.destroyMainView();
    }
    link->onShutdownBegin();
    w.computer->membership.reset();
    w.computer->pc.reset();
    online->onShutdownBegin();
    keeper->onShutdownBegin();
  });
}

}  // namespace
