// The in-session view: supporter header, support time, the session on and
// off with strip, remote access and viewer, the disconnected look (the strip
// stays usable), unread counts, company changes, closing, dropped files and
// the first events.
#include "support/CaseWorld.h"

#include "PersonTexts.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/session/Taxameter.h"
#pragma pop_macro("emit")
#include "presentation/UI/ClientRemoteViewer.h"
#include "presentation/UI/InRemoteAccessView.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "ui_InRemoteAccessStateView.h"
#include "ui_InRemoteAccessView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsEffect>
#include <QMimeData>
#include <QWindow>

// Qt's window-system interface, whose header Debian does not ship: a close
// from the window system is what the view tells from a close by the program.
class QWindowSystemInterface {
public:
  struct SynchronousDelivery {};
  template <typename Delivery>
  static bool handleCloseEvent(QWindow* window);
};

namespace {

using namespace application::testing;
using application::dm::DistributedDO_Base;

struct InSession : CaseWorld {
  InSession()
  {
    supporter->setSyncState(DistributedDO_Base::cInSync);
    model->assigned = true;
    model->hasSupporter = true;
  }
  std::unique_ptr<InRemoteAccessView> make()
  {
    auto view = std::make_unique<InRemoteAccessView>(*repository, bus, SmartPtr<application::dm::LoggedOnUser>(user.get()),
                                                     SmartPtr<application::dm::InquiryRdModelProjection>(model.get()));
    letRun();
    return view;
  }
  void sessionOn(const SmartPtr<CaseSession>& session = SmartPtr<CaseSession>(new CaseSession))
  {
    model->session = SmartPtr<application::dm::Session>(session.get());
    model->sessionChanged();
    letRun();
  }
  void sessionOff()
  {
    model->session.reset();
    model->sessionChanged();
    letRun();
  }
  SmartPtr<CaseRemoteAccess> access(const InRemoteAccessView& view) const
  {
    return SmartPtr<CaseRemoteAccess>(dynamic_cast<CaseRemoteAccess*>(view.remoteAccess().get()));
  }
  std::vector<int> events() const { return probe.seen; }
  Probe probe{bus};
};

QWidget* viewerWindow()
{
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "ClientRemoteViewer") return widget;
  return nullptr;
}

TEST(InRemoteAccessView, AvatarKeyNameAndPhoneRow)
{
  struct Row {
    std::int32_t role;
    const char* phone;
    const char* key;
  };
  const Row rows[] = {
      {1, "+49 30 55", "acme#bauer@acme.de"},
      {3, "", "acme#bauer@acme.de"},
      {2, "+49 30 55", "bauer@acme.de"},
  };
  inDialogApplication([&] {
    for (const Row& row : rows) {
      InSession w;
      giveProfile(*w.supporter, "bauer@acme.de", row.phone, row.role, "CompanyAccountName~acme");
      const auto view = w.make();
      view->show();
      Ui_InRemoteAccessView* ui = view->form();
      EXPECT_EQ(ui->labelSupporterGravatar->currentUsedEmailAddress(), row.key) << row.role;
      EXPECT_EQ(ui->labelSupporterName->text(), "Supporter Bauer");
      EXPECT_EQ(ui->labelPhone->isVisible(), *row.phone != '\0');
      EXPECT_EQ(ui->labelPhoneID->isVisible(), *row.phone != '\0');
      if (*row.phone) EXPECT_EQ(ui->labelPhone->text(), row.phone);
    }
  });
}

TEST(InRemoteAccessView, SupporterTextsArePlainAndAnotherSupporterShowsNone)
{
  inDialogApplication([] {
    InSession w;
    ChatWorld::name(*w.supporter, "<b>Bauer</b>");
    const auto view = w.make();
    Ui_InRemoteAccessView* ui = view->form();
    EXPECT_EQ(ui->labelSupporterName->textFormat(), Qt::PlainText);
    EXPECT_EQ(ui->labelPhone->textFormat(), Qt::PlainText);
    EXPECT_TRUE(ui->labelSupporterName->text().contains("<b>Bauer</b>") ||
                ui->labelSupporterName->text().startsWith("<b>"));
    w.model->assigned = false;
    w.model->supporterChanged();
    letRun();
    EXPECT_TRUE(ui->labelSupporterName->text().isEmpty());
    EXPECT_TRUE(ui->labelSupporterGravatar->currentUsedEmailAddress().isEmpty());
    EXPECT_FALSE(ui->labelPhone->isVisible());
  });
}

// Every person's text as the supporter's name shows in the header as it was.
TEST(InRemoteAccessView, ASupporterNameBeyondAsciiShowsAsItWas)
{
  inDialogApplication([] {
    for (const norvale::testing::PersonText& c : norvale::testing::cPersonTexts) {
      SCOPED_TRACE(c.what);
      InSession w;
      ChatWorld::name(*w.supporter, c.text);
      const auto view = w.make();
      EXPECT_EQ(view->form()->labelSupporterName->text().toStdString(), c.text);
    }
  });
}

TEST(InRemoteAccessView, SupportTime)
{
  inDialogApplication([] {
    InSession w;
    const auto view = w.make();
    view->show();
    w.sessionOn();
    Ui_InRemoteAccessView* ui = view->form();
    SmartPtr<application::dm::Taxameter> meter(new application::dm::Taxameter);
    ASSERT_TRUE(w.repository->answer("distributed", "", meter));
    letRun();
    struct Row {
      double seconds;
      const char* shown;
    };
    for (const Row& row : {Row{0, ""}, Row{1, "Dauer: 00:00:01"}, Row{360000, "Dauer: 100:00:00"}}) {
      meter->setElapsedSeconds(row.seconds);
      meter->notifyChange();
      letRun();
      EXPECT_EQ(ui->labelTaxameter->text(), row.shown);
      EXPECT_EQ(ui->line_2->isVisible(), *row.shown != '\0');
      EXPECT_EQ(ui->labelTaxameter->minimumWidth(), *row.shown ? 105 : 0);
    }
    // Without active remote access the time goes, though the meter runs.
    w.sessionOff();
    EXPECT_TRUE(ui->labelTaxameter->text().isEmpty());
    EXPECT_FALSE(ui->line_2->isVisible());
  });
}

TEST(InRemoteAccessView, SessionOnAndOffMakesAndDropsStripRemoteAccessAndViewer)
{
  inDialogApplication([] {
    InSession w;
    const auto view = w.make();
    view->show();
    EXPECT_FALSE(view->remoteViewer());
    EXPECT_FALSE(view->remoteAccess());
    w.sessionOn();
    EXPECT_TRUE(view->form()->widgetStateView->isVisible());
    ASSERT_TRUE(view->remoteAccess());
    ASSERT_TRUE(view->remoteViewer());
    ASSERT_NE(viewerWindow(), nullptr);
    EXPECT_FALSE(viewerWindow()->isVisible()) << "nobody presents";
    w.sessionOff();
    EXPECT_FALSE(view->form()->widgetStateView->isVisible());
    EXPECT_FALSE(view->remoteAccess());
    EXPECT_FALSE(view->remoteViewer());
    letRun();
    EXPECT_EQ(viewerWindow(), nullptr);
  });
}

TEST(InRemoteAccessView, TheViewerIsUpOnlyWhileAnotherParticipantPresentsAndTheViewIsVisible)
{
  inDialogApplication([] {
    InSession w;
    const auto view = w.make();
    view->show();
    w.sessionOn();
    const SmartPtr<CaseRemoteAccess> access = w.access(*view);
    ASSERT_TRUE(access);
    access->available = true;
    access->notifyChange();
    letRun();
    ASSERT_NE(viewerWindow(), nullptr);
    EXPECT_TRUE(viewerWindow()->isVisible());
    access->shower = true;
    access->notifyChange();
    letRun();
    EXPECT_FALSE(viewerWindow()->isVisible()) << "the local user presents";
    access->shower = false;
    access->notifyChange();
    letRun();
    EXPECT_TRUE(viewerWindow()->isVisible());
    EXPECT_TRUE(view->hide());
    EXPECT_FALSE(viewerWindow()->isVisible()) << "the view is hidden";
    view->show();
    EXPECT_TRUE(viewerWindow()->isVisible());
  });
}

TEST(InRemoteAccessView, ALostSupporterDimsAllButTheStripAndRecoveryRestores)
{
  inDialogApplication([] {
    InSession w;
    const auto view = w.make();
    view->show();
    w.sessionOn(w.presenting(true));
    Ui_InRemoteAccessView* ui = view->form();
    w.probe.seen.clear();
    w.supporter->setSyncState(DistributedDO_Base::ENTRY_ALIVE | DistributedDO_Base::UP_TO_DATE);
    w.model->supporterChanged();
    letRun();
    EXPECT_EQ(w.probe.seen.front(), application::ENTER_SHOW_SUPPORTER_DISCONNECT);
    EXPECT_FALSE(ui->stackedWidgetChatAndHistory->isEnabled());
    EXPECT_FALSE(ui->frameSupporter->isEnabled());
    ASSERT_NE(ui->stackedWidgetChatAndHistory->graphicsEffect(), nullptr);
    EXPECT_DOUBLE_EQ(static_cast<QGraphicsOpacityEffect*>(ui->stackedWidgetChatAndHistory->graphicsEffect())->opacity(), 0.6);
    // "NOT-AUS" must stay usable while the supporter may still control.
    EXPECT_TRUE(ui->widgetStateView->isEnabled());
    EXPECT_TRUE(ui->widgetStateView->form()->pushButtonEmergencyStop->isEnabled());
    EXPECT_EQ(ui->widgetStateView->graphicsEffect(), nullptr);
    // An empty report keeps the remembered supporter.
    w.model->supporter.reset();
    w.model->supporterChanged();
    letRun();
    EXPECT_FALSE(ui->stackedWidgetChatAndHistory->isEnabled());
    w.probe.seen.clear();
    w.supporter->setSyncState(DistributedDO_Base::cInSync);
    w.model->supporterChanged();
    letRun();
    EXPECT_EQ(w.probe.seen, std::vector<int>{application::ENTER_SHOW_IN_REMOTE_ACCESS});
    EXPECT_TRUE(ui->stackedWidgetChatAndHistory->isEnabled());
    EXPECT_TRUE(ui->frameSupporter->isEnabled());
    EXPECT_EQ(ui->stackedWidgetChatAndHistory->graphicsEffect(), nullptr);
  });
}

TEST(InRemoteAccessView, EveryUnreadCountReachesBothButtonsAndTheBus)
{
  inDialogApplication([] {
    InSession w;
    const auto view = w.make();
    for (int count : {3, 0}) {
      w.probe.seen.clear();
      view->reconnectAmountChanged(count);
      letRun();
      EXPECT_EQ(view->form()->pushButtonChat->badge().isNull(), count == 0);
      EXPECT_EQ(view->form()->pushButtonChat_2->badge().isNull(), count == 0);
      ASSERT_EQ(w.probe.seen, std::vector<int>{application::CHAT_GLOBAL_AMOUT_CHANGE});
    }
  });
}

TEST(InRemoteAccessView, TabsSwitchAndACompanyChangeShowsTheChatAndPostsBiggestSize)
{
  inDialogApplication([] {
    InSession w;
    const auto view = w.make();
    view->show();
    Ui_InRemoteAccessView* ui = view->form();
    QTest::mouseClick(ui->pushButtonHistory, Qt::LeftButton);
    EXPECT_EQ(ui->stackedWidgetChatAndHistory->currentIndex(), 1);
    QTest::mouseClick(ui->pushButtonChat_2, Qt::LeftButton);
    EXPECT_EQ(ui->stackedWidgetChatAndHistory->currentIndex(), 0);
    QTest::mouseClick(ui->pushButtonHistory, Qt::LeftButton);
    w.probe.seen.clear();
    // The company lookup fails: still a company change for the view.
    ASSERT_TRUE(w.repository->fail("server", "CompanyAccountName~123456789", hx::sl_ObjectWasRemoved));
    letRun();
    EXPECT_EQ(ui->stackedWidgetChatAndHistory->currentIndex(), 0);
    EXPECT_NE(std::find(w.probe.seen.begin(), w.probe.seen.end(), application::CHANGE_WINDOW_SIZE_TO_BIGGEST),
              w.probe.seen.end());
  });
}

TEST(InRemoteAccessView, AWindowSystemClosePostsOnlyCloseViewAProgramCloseAsks)
{
  inDialogApplication([] {
    InSession w;
    const auto view = w.make();
    view->show();
    w.sessionOn();
    w.probe.seen.clear();
    ASSERT_NE(view->windowHandle(), nullptr);
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(view->windowHandle());
    letRun();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(w.probe.seen, std::vector<int>{application::CLOSE_VIEW_EVENT});
    EXPECT_TRUE(openDialogs().empty());
    w.probe.seen.clear();
    EXPECT_FALSE(view->close());
    EXPECT_TRUE(view->isVisible());
    NRVbasicDialog* question = theDialog();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), "Fernwartung verlassen");
    EXPECT_TRUE(w.probe.seen.empty());
  });
}

TEST(InRemoteAccessView, DroppedFileUrlsReachTheDropHandler)
{
  inDialogApplication([] {
    InSession w;
    const auto view = w.make();
    view->show();
    EXPECT_TRUE(view->acceptDrops());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/a.txt")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &enter);
    // The handler refuses while no open, in-sync session lets files pass.
    EXPECT_FALSE(enter.isAccepted());
    w.sessionOn();
    QDragEnterEvent again(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &again);
    EXPECT_TRUE(again.isAccepted());
  });
}

TEST(InRemoteAccessView, TheFirstEventsInOrder)
{
  inDialogApplication([] {
    InSession w;
    w.model->session = SmartPtr<application::dm::Session>(new CaseSession);
    const auto view = w.make();
    // Then the chat pane's first unread count.
    ASSERT_GE(w.probe.seen.size(), 3u);
    EXPECT_EQ(std::vector<int>(w.probe.seen.begin(), w.probe.seen.begin() + 3),
              (std::vector<int>{application::ENTER_SHOW_CHAT, application::ENTER_SHOW_IN_REMOTE_ACCESS,
                                application::ENTER_SHOW_IN_REMOTE_ACCESS}));
  });
}

}  // namespace
