// The end-screen panel over a summary as the support-case summary builds
// it: the supporter row, the duration by table, the tabs clicked as a
// person clicks them, the clipboard report reached by its name, and how the
// panel ends: one close callback per panel, CLOSE_VIEW_EVENT and its own
// deletion, also without a callback.
#include "support/ClientWorld.h"
#include "support/SummaryValues.h"
#include "PersonTexts.h"

#include "presentation/UI/EndScreenView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

using namespace client::testing;
using namespace application;

struct Panel {
  Panel(ClientWorld& world, const SmartPtr<dm::InquiryAbstractValue>& summary, bool withCallback = true)
      : panel(new EndScreenView(*world.facade, world.bus, summary,
                                withCallback ? boost::function<void()>([this] { ++callbacks; })
                                             : boost::function<void()>()))
  {
    panel->show();
    settle();
  }
  ~Panel() { delete panel.data(); }
  template <class W>
  W* get(const char* name)
  {
    return child<W>(*panel, name);
  }
  int page() { return get<QStackedWidget>("stackedWidgetChatAndHistory")->currentIndex(); }
  int callbacks = 0;
  QPointer<EndScreenView> panel;
};

TEST(EndScreenView, TheDurationByTable)
{
  const struct {
    std::uint32_t seconds;
    const char* shown;  // null: hidden with the line before it
  } rows[] = {{0, nullptr}, {59, "Dauer: 00:00:59"}, {3600, "Dauer: 01:00:00"}, {3725, "Dauer: 01:02:05"},
              {360000, "Dauer: 100:00:00"}};
  inProgram([&] {
    ClientWorld world;
    for (const auto& row : rows) {
      SCOPED_TRACE(row.seconds);
      SmartPtr<dm::InquiryAbstractValue> summary = fullSummary();
      summary->elapsedSeconds = row.seconds;
      Panel p(world, summary);
      auto* meter = p.get<QLabel>("labelTaxameter");
      EXPECT_EQ(p.panel->elapsedSeconds(), row.seconds);
      EXPECT_EQ(meter->isVisible(), row.shown != nullptr);
      EXPECT_EQ(p.get<QWidget>("line")->isVisible(), row.shown != nullptr);
      if (row.shown)
        EXPECT_EQ(meter->text(), QString::fromUtf8(row.shown));
      else
        EXPECT_EQ(meter->minimumSize(), QSize(0, 0));
    }
  });
}

TEST(EndScreenView, TheSupporterRowAndTheTelephoneOnlyWithANumber)
{
  inProgram([] {
    ClientWorld world;
    for (const std::string phone : {"+49 30 1234", ""}) {
      SCOPED_TRACE(phone);
      SmartPtr<dm::InquiryAbstractValue> summary = fullSummary();
      summary->supporterTelefon = phone;
      Panel p(world, summary);
      EXPECT_EQ(p.get<QLabel>("labelSupporterName")->text(), QStringLiteral("Anna Support"));
      EXPECT_EQ(p.get<QLabel>("labelPhoneID")->isVisible(), !phone.empty());
      EXPECT_EQ(p.get<QLabel>("labelPhone")->isVisible(), !phone.empty());
      EXPECT_EQ(p.get<QLabel>("labelPhone")->text(), QString::fromStdString(phone));
      EXPECT_EQ(p.get<QLabel>("label_6")->text(), QStringLiteral("Fernzugriff beendet"));
      EXPECT_EQ(p.panel->supporterName(), "Anna Support");
      EXPECT_EQ(p.panel->supporterEmail(), "anna@acme.example");
      EXPECT_EQ(p.panel->supporterAvatarId(), "acme#anna@acme.example");
      EXPECT_TRUE(p.panel->hasSupporter());
      EXPECT_TRUE(p.panel->hasCompany());
      EXPECT_EQ(p.panel->clientModulColor(), QColor(0x10, 0x20, 0x30));
      EXPECT_EQ(p.panel->clientModulTextColor(), QColor(Qt::white));
      for (const char* name : {"label_3", "labelSupporterName", "labelPhone", "labelTaxameter", "pushButtonChat",
                               "pushButtonHistory_2"})
        EXPECT_EQ(p.get<QWidget>(name)->font().pixelSize(), 14) << name;
    }
  });
}

// Every person's text as the supporter's name and as a chat line of the
// summary: the supporter row shows the name, the report holds name and line
// as they were.
TEST(EndScreenView, TextsBeyondAsciiShowAndCopyAsTheyWere)
{
  inProgram([] {
    ClientWorld world;
    for (const norvale::testing::PersonText& c : norvale::testing::cPersonTexts) {
      SCOPED_TRACE(c.what);
      SmartPtr<dm::InquiryAbstractValue> summary = fullSummary();
      summary->supporterName = c.text;
      application::testing::enter(summary->chatRecord, application::testing::chatPosting(
                                                           c.text, application::testing::cCaseBegins + 90, "Danke"));
      Panel p(world, summary);
      EXPECT_EQ(p.get<QLabel>("labelSupporterName")->text().toStdString(), c.text);
      ASSERT_TRUE(QMetaObject::invokeMethod(p.panel.data(), "toClipboardRequest"));
      const std::string report = QGuiApplication::clipboard()->text().toStdString();
      EXPECT_NE(report.find("Supporter:\n" + c.text + "\n"), std::string::npos) << report;
      EXPECT_NE(report.find("\n" + c.text + " "), std::string::npos) << report;
    }
  });
}

TEST(EndScreenView, TheTabsSwitchPagesAndTheMarkedTabKeepsItsPage)
{
  inProgram([] {
    ClientWorld world;
    Panel p(world, fullSummary());
    EXPECT_EQ(p.page(), 0) << "the chat first";
    const auto clickOn = [&](const char* name) {
      QTest::mouseClick(p.get<QPushButton>(name), Qt::LeftButton);
      settle();
    };
    clickOn("pushButtonChat");
    EXPECT_EQ(p.page(), 0);
    clickOn("pushButtonHistory");
    EXPECT_EQ(p.page(), 1);
    clickOn("pushButtonHistory_2");
    EXPECT_EQ(p.page(), 1);
    clickOn("pushButtonChat_2");
    EXPECT_EQ(p.page(), 0);
    EXPECT_EQ(p.get<QPushButton>("pushButtonHistory")->text(), QStringLiteral("Verlauf"));
    EXPECT_EQ(p.get<QPushButton>("pushButtonChat_2")->text(), QStringLiteral("Chat"));
  });
}

TEST(EndScreenView, AsksOnceForTheBiggestWindowAndPutsTheReportOnTheClipboardByName)
{
  inProgram([] {
    ClientWorld world;
    Panel p(world, fullSummary());
    EXPECT_EQ(world.probe.count(CHANGE_WINDOW_SIZE_TO_BIGGEST), 1);
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(QMetaObject::invokeMethod(p.panel.data(), "toClipboardRequest"));
    const QString report = QGuiApplication::clipboard()->text();
    for (const char* part : {"Supporter", "Nachrichten", "Verlauf", "Anna Support", "Grüße, 5 €"})
      EXPECT_TRUE(report.contains(QString::fromUtf8(part))) << part << "\n" << report.toStdString();
    EXPECT_EQ(world.probe.count(CHANGE_WINDOW_SIZE_TO_BIGGEST), 1);
  });
}

TEST(EndScreenView, OtherEventsChangeNothing)
{
  inProgram([] {
    ClientWorld world;
    Panel p(world, fullSummary());
    QTest::mouseClick(p.get<QPushButton>("pushButtonHistory"), Qt::LeftButton);
    for (AppEventName name : {UI_RESTORE, CONNECTION_ERROR, ENTER_SHOW_CHAT, QUIT_IF_START_SCREEN_EVENT, CANCEL_EVENT})
      world.probe.post(name);
    ASSERT_TRUE(p.panel);
    EXPECT_EQ(p.callbacks, 0);
    EXPECT_EQ(p.page(), 1);
    EXPECT_EQ(world.probe.count(CLOSE_VIEW_EVENT), 0);
  });
}

TEST(EndScreenView, AClosePostsCloseViewDeletesThePanelAndRunsTheCallbackOnce)
{
  inProgram([] {
    ClientWorld world;
    Panel p(world, fullSummary());
    p.panel->close();
    EXPECT_EQ(p.callbacks, 1) << "inside the close";
    settle();
    EXPECT_FALSE(p.panel) << "deleted later";
    EXPECT_EQ(world.probe.count(CLOSE_VIEW_EVENT), 1);
    EXPECT_EQ(p.callbacks, 1) << "its own CLOSE_VIEW_EVENT coming back runs no second confirmation";
  });
  inProgram([] {
    ClientWorld world;
    Panel p(world, fullSummary(), false);
    p.panel->close();
    settle();
    EXPECT_FALSE(p.panel) << "without a callback too";
    EXPECT_EQ(world.probe.count(CLOSE_VIEW_EVENT), 1);
  });
}

TEST(EndScreenView, CloseViewOrDoneOnTheBusEndsThePanelWithOneCallback)
{
  for (AppEventName name : {CLOSE_VIEW_EVENT, DONE_EVENT}) {
    inProgram([&] {
      ClientWorld world;
      Panel p(world, fullSummary());
      world.probe.post2EventBus(boost::shared_ptr<AbstractAppEvent>(new NamedEvent(name)));
      world.probe.post2EventBus(boost::shared_ptr<AbstractAppEvent>(new NamedEvent(name)));
      settle();
      EXPECT_FALSE(p.panel);
      EXPECT_EQ(p.callbacks, 1);
    });
  }
}

}  // namespace
