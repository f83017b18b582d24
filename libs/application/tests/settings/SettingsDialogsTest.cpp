// The customer module's settings dialog and the connection settings
// dialog over the real configuration and the real connection wish
// (scripted server connection), offscreen with real input: the common form,
// how each ends (OK, Escape, the close button) and what it applies, when
// the wish reconnects, and when the connection dialog's callback runs.
#include "presentation/UI/SettingsAdHoc.h"
#include "presentation/UI/SettingsConnection.h"
#include "presentation/UI/SettingsTabConnection.h"
#include "presentation/UI/SettingsTabSupportInRH.h"

#include "delegate/CallBack.h"
#include "support/SettingsWorld.h"
#include "support/StatusArea.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

using namespace application::testing;
using namespace application::dm;

template <class D>
D* shownDialog()
{
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) return d;
  return nullptr;
}

void enterServer(QWidget& dialog, const char* host)
{
  QLineEdit* field = child<QLineEdit>(dialog, "lineEditNorvaleServerAddress");
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, host);
}

void clickRow(QWidget& dialog, int row)
{
  QListWidget* list = child<QListWidget>(dialog, "listViewOptions");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(row)).center());
}

TEST(SettingsAdHoc, TheCommonFormModalWithoutBlocking)
{
  inProgram([] {
    SettingsWorld world;
    SettingsAdHoc::createAndShow(*world.facade, nullptr);
    SettingsAdHoc* dialog = shownDialog<SettingsAdHoc>();
    ASSERT_NE(dialog, nullptr) << "shown when createAndShow returns";
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(dialog->size(), QSize(692, 429));
    EXPECT_EQ(dialog->minimumSize(), QSize(692, 429));
    EXPECT_EQ(dialog->maximumSize(), QSize(694, 429));
    QPushButton* ok = child<QPushButton>(*dialog, "pushButtonOkay");
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_EQ(ok->toolTip(), QStringLiteral("Schließt die Einstellungen"));
    EXPECT_EQ(ok->size(), QSize(96, 26));
    QListWidget* list = child<QListWidget>(*dialog, "listViewOptions");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Verbindung"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Service"));
    EXPECT_EQ(list->item(0)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(list->item(0)->font().pixelSize(), 14);
    EXPECT_EQ(ok->font().pixelSize(), 14);
    QStackedWidget* stack = child<QStackedWidget>(*dialog, "stackedWidgetOptions");
    EXPECT_NE(qobject_cast<SettingsTabConnection*>(stack->currentWidget()), nullptr);
    EXPECT_STREQ(dialog->metaObject()->className(), "SettingsAdHoc");
    EXPECT_EQ(dialog->qt_metacast("hx::delegate::CallBack"), static_cast<hx::delegate::CallBack*>(dialog));
    EXPECT_EQ(dialog->qt_metacast("::application::DM_AccessTools"),
              static_cast<application::DM_AccessTools*>(dialog));

    clickRow(*dialog, 1);
    EXPECT_NE(qobject_cast<SettingsTabSupportInRH*>(stack->currentWidget()), nullptr);
    dialog->changePage(nullptr, list->item(0));
    EXPECT_NE(qobject_cast<SettingsTabConnection*>(stack->currentWidget()), nullptr) << "the previous row's page";
  });
}

TEST(SettingsAdHoc, EscapeAndTheCloseButtonApplyNothingAndDeleteTheDialog)
{
  for (const bool escape : {true, false}) {
    inProgram([&] {
      SettingsWorld world;
      SettingsAdHoc::createAndShow(*world.facade, nullptr);
      QPointer<SettingsAdHoc> dialog = shownDialog<SettingsAdHoc>();
      ASSERT_TRUE(dialog);
      clickBox(child<QCheckBox>(*dialog, "checkBoxRugwiseModus"));
      clickRow(*dialog, 1);
      enterServer(*dialog, "relay.example");
      world.config->requests = 0;
      if (escape)
        QTest::keyClick(dialog.data(), Qt::Key_Escape);
      else
        dialog->close();
      settle();
      EXPECT_TRUE(dialog.isNull());
      EXPECT_EQ(world.config->requests, 0);
      EXPECT_FALSE(world.config->networkSettings().mBehaviour.mRugwise);
      EXPECT_EQ(world.config->getServerAddress().getServer(), "gw.example");
    });
  }
}

TEST(SettingsAdHoc, OkAppliesBothPagesAndReconnectsOnlyWhenNeededAndWished)
{
  struct Case {
    const char* what;
    CurrentOnlineState desired;
    const char* host;
    int disconnects;
    std::size_t connectsAdded;
  };
  const Case cases[] = {
      {"no change", ONLINE, nullptr, 0, 0},
      {"new server, online wished", ONLINE, "relay.example", 1, 1},
      {"new server, offline wished", OFFLINE, "relay.example", 0, 0},
  };
  for (const Case& c : cases) {
    inProgram([&] {
      SCOPED_TRACE(c.what);
      SettingsWorld world({c.desired});
      if (c.desired == ONLINE) world.goOnline();
      const std::size_t connects = world.server->connects.size();
      SettingsAdHoc::createAndShow(*world.facade, nullptr);
      QPointer<SettingsAdHoc> dialog = shownDialog<SettingsAdHoc>();
      ASSERT_TRUE(dialog);
      if (c.host) {
        clickRow(*dialog, 1);
        enterServer(*dialog, c.host);
      }
      world.config->networkWrites.clear();
      QTest::mouseClick(child<QPushButton>(*dialog, "pushButtonOkay"), Qt::LeftButton);
      settle();
      EXPECT_TRUE(dialog.isNull());
      EXPECT_EQ(world.config->networkWrites, std::vector<std::string>{"user"}) << "the connection page applied";
      EXPECT_EQ(world.config->getServerAddress().getServer(), c.host ? c.host : "gw.example");
      EXPECT_EQ(world.server->disconnects, c.disconnects);
      ASSERT_EQ(world.server->connects.size(), connects + c.connectsAdded);
      if (c.connectsAdded) {
        EXPECT_EQ(world.server->connects.back().url, "https://relay.example:443/");
      }
    });
  }
}

TEST(SettingsAdHoc, TakeOverAppliesWhileTheDialogStaysOpen)
{
  inProgram([] {
    SettingsWorld world({ONLINE});
    world.goOnline();
    SettingsAdHoc::createAndShow(*world.facade, nullptr);
    QPointer<SettingsAdHoc> dialog = shownDialog<SettingsAdHoc>();
    ASSERT_TRUE(dialog);
    clickRow(*dialog, 1);
    enterServer(*dialog, "relay.example");
    clickRow(*dialog, 0);
    QTest::mouseClick(child<QPushButton>(*child<SettingsTabConnection>(*dialog, "SettingsTabConnection"),
                                         "pushButtonTakeOver"),
                      Qt::LeftButton);
    settle();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(world.config->getServerAddress().getServer(), "relay.example");
    EXPECT_EQ(world.server->disconnects, 1);
    EXPECT_EQ(world.server->connects.back().url, "https://relay.example:443/");
  });
}

TEST(SettingsConnection, OpensOnTheConnectionPageWithoutStatusAreas)
{
  inProgram([] {
    SettingsWorld world;
    SettingsConnection* dialog = SettingsConnection::createAndShow(*world.facade, nullptr, [] {});
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    QListWidget* list = child<QListWidget>(*dialog, "listViewOptions");
    QStackedWidget* stack = child<QStackedWidget>(*dialog, "stackedWidgetOptions");
    EXPECT_EQ(list->item(0)->font().pixelSize(), 14);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_NE(qobject_cast<SettingsTabConnection*>(stack->currentWidget()), nullptr);
    for (QWidget* page : {stack->widget(0), stack->widget(1)})
      for (const char* name : {"onlineStatusText", "pushButtonTakeOver"})
        EXPECT_FALSE(child<QWidget>(*page, name)->isVisibleTo(page)) << name;
    dialog->showTab(1);
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_TRUE(list->item(1)->isSelected());
    EXPECT_FALSE(list->item(0)->isSelected());
    EXPECT_NE(qobject_cast<SettingsTabSupportInRH*>(stack->currentWidget()), nullptr);
    dialog->changePage(nullptr, list->item(0));
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_EQ(list->currentRow(), 0) << "the row follows the page";
  });
}

TEST(SettingsConnection, TheCallbackRunsAfterTheDialogClosedAndOnlyAfterAReconnectRelevantChange)
{
  for (const bool change : {true, false}) {
    inProgram([&] {
      SCOPED_TRACE(change);
      SettingsWorld world({ONLINE});
      world.goOnline();
      int calls = 0;
      bool closedWhenCalled = false;
      QPointer<SettingsConnection> dialog;
      dialog = SettingsConnection::createAndShow(*world.facade, nullptr, [&] {
        ++calls;
        closedWhenCalled = dialog.isNull() || !dialog->isVisible();
      });
      if (change) {
        dialog->showTab(1);
        enterServer(*dialog, "relay.example");
      }
      QTest::mouseClick(child<QPushButton>(*dialog, "pushButtonOkay"), Qt::LeftButton);
      EXPECT_EQ(calls, 0) << "never inside OK";
      settle();
      EXPECT_EQ(calls, change ? 1 : 0);
      if (change) {
        EXPECT_TRUE(closedWhenCalled);
      }
      EXPECT_TRUE(dialog.isNull());
      EXPECT_EQ(world.config->getServerAddress().getServer(), change ? "relay.example" : "gw.example");
      EXPECT_EQ(world.server->disconnects, 0) << "the dialog never reconnects itself";
    });
  }
}

}  // namespace
