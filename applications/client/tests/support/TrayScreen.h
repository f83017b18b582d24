#pragma once
// What the screen tests of the trays share: a system tray host on the test's
// X server, the main thread's queue run by settle, the shared fonts, and the
// steps a person takes at a docked icon: wait for it, right-click it until
// its menu shows, read the menu back, click an entry where the server shows
// it, double-click the icon. Main thread, under the screen-test main.
#include "support/MainThreadQueue.h"
#include "support/ScreenReading.h"

#include "presentation/UI/TrayFrame.h"

#include "TextReading.h"
#include "TrayHost.h"
#include "WindowPicture.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QDeadlineTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace client::testing {

using namespace application::testing;
using norvale::testing::clickAt;
using norvale::testing::holdsText;
using norvale::testing::keepPicture;
using norvale::testing::readText;

class TrayScreenFixture : public ::testing::Test {
protected:
  TrayScreenFixture() { separateQueue() = &queue; }
  ~TrayScreenFixture() override { separateQueue() = nullptr; }
  void SetUp() override
  {
    addInterstateFonts();
    std::string error;
    ASSERT_TRUE(host.start(error)) << error;
  }

  // Waits until the icon is docked in the tray and painted.
  // The icon's place once the tray has settled it: the tray may move an icon
  // again after its first place (it docks it, then lays out its icons), so a
  // place counts once it holds for 300 ms.
  static QRect docked(const TrayFrame& frame)
  {
    QRect where;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
      settle();
      const QRect now = frame.icon()->geometry();
      if (!now.isEmpty() && now == where) break;
      where = now;
      QTest::qWait(300);
    }
    settle();
    return where;
  }
  static QImage screenArea(const QRect& area)
  {
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
  }
  static constexpr int cMenuAttempts = 3;
  // The open menu, once it shows.
  static bool opened(QMenu& menu)
  {
    return QTest::qWaitFor(
        [&] {
          settle();
          return menu.isVisible();
        },
        3000);
  }
  // The menu as the server shows it: kept, and every entry read back.
  static void expectEntriesRead(QMenu& menu, const QStringList& texts, const char* name)
  {
    QTest::qWait(300);
    settle();
    const QImage picture = norvale::testing::windowPicture(menu);
    ASSERT_FALSE(picture.isNull());
    keepPicture(picture, QString::fromLatin1(name));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(screen.contains(menu.geometry())) << "the menu lies on the screen";
    EXPECT_GE(menu.width(), menu.sizeHint().width()) << "nothing cut";
    const norvale::testing::Reading reading = readText(picture, norvale::testing::TextLayout::Block);
    ASSERT_TRUE(reading.ok) << reading.error.toStdString();
    for (const QString& text : texts) EXPECT_TRUE(holdsText(reading.text, text)) << text.toStdString() << " in "
                                                                                 << reading.text.toStdString();
  }
  // Right-clicks the docked icon until its context menu shows; the icon's
  // place on the screen (empty when it never docked or no menu opened).
  // A click that comes while the host is still embedding the icon is lost,
  // so a person clicks again.
  static QRect openMenuAtIcon(const TrayFrame& frame)
  {
    QRect icon = docked(frame);
    if (icon.isEmpty()) return QRect();
    for (int attempt = 0; attempt < cMenuAttempts; ++attempt) {
      if (clickAt(icon.center(), 3) && opened(*frame.menu())) return icon;
      // The tray may still lay its icons out after the first embedding, so
      // the next click goes where the icon is now.
      settle();
      icon = frame.icon()->geometry();
      if (icon.isEmpty()) return QRect();
    }
    return QRect();
  }
  // Double-clicks the icon; whether `posted` then holds within a wait.
  static bool doubleClickPosts(const QRect& icon, const std::function<bool()>& posted)
  {
    if (!clickAt(icon.center(), 1, 2)) return false;
    return QTest::qWaitFor(
        [&] {
          settle();
          return posted();
        },
        5000);
  }
  // Clicks the entry where the server shows it.
  static void clickEntryOnScreen(QMenu& menu, QAction* action)
  {
    const QPoint centre = menu.mapToGlobal(menu.actionGeometry(action).center());
    ASSERT_TRUE(clickAt(centre, 1));
    (void)QTest::qWaitFor(
        [&] {
          settle();
          return !menu.isVisible();
        },
        5000);
    settle();
  }

  MainThreadQueue queue;
  norvale::testing::TrayHost host;
};

}  // namespace client::testing
