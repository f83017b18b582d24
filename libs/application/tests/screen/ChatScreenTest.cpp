// The chat panes, the emoticon panel and the remote viewer as the X server
// shows them, kept as pictures and read back: a chat pane with two authors'
// groups, new marks, the input's placeholder and a badge button; the
// history pane; the emoticon panel opened at a screen corner, wholly on the
// screen; the remote viewer with its "Ansicht" menu open.
#include "support/ChatWorld.h"

#include "presentation/UI/ButtonWithChatCounter.h"
#include "presentation/UI/ChatRecordWidget.h"
#include "presentation/UI/ChatTimer.h"
#include "presentation/UI/ClientRemoteViewer.h"
#include "presentation/UI/EmoticonsButtonGroup.h"
#include "presentation/UI/SingleChatView.h"
#include "presentation/UI/SingleHistoryView.h"
#include "remoteAccess/support/EndpointDoubles.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/session/RemoteAccess.h"
#include "domainmodel/user/LoggedOnUser.h"
#pragma pop_macro("emit")

#include "TextReading.h"
#include "WindowPicture.h"
#include "ProgramFonts.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace application::testing;
using application::dm::DateTime;
using norvale::testing::keepPicture;
using norvale::testing::misreadCharacters;
using norvale::testing::readText;
using norvale::testing::serverWindowSize;
using norvale::testing::windowPicture;

// What the X server holds for a top-level window, read with Xlib (defined
// at the end of the file, after Xlib's macros can no longer clash).
std::vector<unsigned long> cardinals(QWidget& window, const char* property);
std::vector<std::string> atomNames(QWidget& window, const char* property);
bool holds(const std::vector<std::string>& names, const std::string& name)
{
  return std::find(names.begin(), names.end(), name) != names.end();
}

using norvale::testing::addFonts;

// Each text read with at most one misread character in ten.
void expectRead(const QImage& picture, const QStringList& texts)
{
  const auto reading = readText(picture);
  ASSERT_TRUE(reading.ok) << reading.error.toStdString();
  for (const QString& text : texts)
    EXPECT_LE(misreadCharacters(text, reading.text), text.size() / 10)
        << text.toStdString() << " in: " << reading.text.toStdString();
}

TEST(ChatScreen, APaneWithTwoAuthorsNewMarksAndABadge)
{
  addFonts();
  ChatTimer::setReadTimeMs(60 * 60 * 1000);
  ChatWorld w;
  const DateTime now = DateTime::Current();
  w.rpc->serverTime = DateTime(now.totalMs() / 1000 - 600, 0);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* view = new SingleChatView(&window);
  auto* badge = new ButtonWithChatCounter(QStringLiteral("Chat"), &window);
  badge->setFixedSize(150, 33);
  badge->setPixmapPath(QStringLiteral(":/shared/chat_notify_orange.png"));
  layout->addWidget(view);
  layout->addWidget(badge);
  window.resize(420, 560);
  window.move(50, 50);
  w.model->chat->add(ChatWorld::posting(*w.customer, DateTime(now.totalMs() / 1000 - 300, 0), "Mein Drucker druckt nicht."));
  view->bindDataForClientWithInput(*w.repository, SmartPtr<application::dm::InquiryRdModelProjection>(w.model.get()),
                                   SmartPtr<application::dm::User>(w.customer.get()));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QApplication::setActiveWindow(nullptr);
  w.model->chat->add(ChatWorld::posting(*w.supporter, DateTime(now.totalMs() / 1000 - 120, 0), "Ich sehe nach. (coffee)"));
  w.model->chat->add(ChatWorld::posting(*w.supporter, DateTime(now.totalMs() / 1000 - 60, 0), "Bitte neu starten."));
  w.model->chatChanged();
  badge->setChatCount(2);
  QTest::qWait(200);
  int marked = 0;
  for (ChatRecordWidget* widget : view->postingWidgets()) marked += widget->showsNewMark();
  EXPECT_GE(marked, 1);
  const QImage picture = windowPicture(window);
  ASSERT_FALSE(picture.isNull());
  EXPECT_FALSE(keepPicture(picture, QStringLiteral("chatPane")).isEmpty());
  expectRead(picture, {QStringLiteral("Kunde Müller"), QStringLiteral("Supporter Bauer"),
                       QStringLiteral("Geben Sie eine Nachricht ein"), QStringLiteral("Bitte neu starten.")});
}

TEST(ChatScreen, TheHistoryPane)
{
  addFonts();
  ChatWorld w;
  w.model->history = SmartPtr<MemoryChat>(new MemoryChat("Chat~history"));
  const DateTime now = DateTime::Current();
  w.rpc->serverTime = now;
  w.model->history->add(ChatWorld::posting(*w.supporter, DateTime(now.totalMs() / 1000 - 90, 0), "Fernwartung begonnen"));
  w.model->history->add(ChatWorld::posting(*w.customer, DateTime(now.totalMs() / 1000 - 30, 0), "Danke :-)"));
  SingleHistoryView view;
  view.resize(380, 320);
  view.move(50, 50);
  view.bindDate(*w.repository, SmartPtr<application::dm::InquiryRdModelProjection>(w.model.get()),
                SmartPtr<application::dm::User>(w.customer.get()));
  const QImage picture = windowPicture(view);
  ASSERT_FALSE(picture.isNull());
  EXPECT_FALSE(keepPicture(picture, QStringLiteral("historyPane")).isEmpty());
  expectRead(picture, {QStringLiteral("Fernwartung begonnen"), QStringLiteral("Supporter Bauer")});
}

TEST(ChatScreen, TheEmoticonPanelAtTheScreensCorner)
{
  QWidget parent;
  parent.resize(200, 100);
  parent.move(20, 20);
  ASSERT_FALSE(windowPicture(parent).isNull());
  const QRect available = parent.screen()->availableGeometry();
  QCursor::setPos(available.bottomRight() - QPoint(3, 3));
  QTest::qWait(50);
  EmoticonsButtonGroup::emoChooser(&parent, 24, nullptr, nullptr);
  auto* panel = parent.findChild<EmoticonsButtonGroup*>();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
  QTest::qWait(100);
  EXPECT_TRUE(available.contains(panel->frameGeometry()))
      << panel->frameGeometry().x() << "," << panel->frameGeometry().y();
  const QImage picture = QApplication::primaryScreen()->grabWindow(0).copy(panel->frameGeometry()).toImage();
  EXPECT_FALSE(keepPicture(picture, QStringLiteral("emoticonPanel")).isEmpty());
  // Not a blank: the pictures are drawn on the white panel.
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  int coloured = 0;
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) coloured += rgb.pixelColor(x, y) != QColor(Qt::white);
  EXPECT_GT(coloured, rgb.width() * rgb.height() / 10);
}

class PresenterAccess : public application::dm::RemoteAccess {
public:
  boost::shared_ptr<::service::IRemoteAccessEndpoint> endpoint;
  boost::shared_ptr<::service::IRemoteAccessEndpoint> remoteAccessEndpoint() const override { return endpoint; }
  bool presenterIsAvailable() const override { return true; }
  bool iAmControler() const override { return false; }
  std::string info() const override { return "Supporter Bauer"; }
  bool presenterHasAccessToSecureScreen() const override { return false; }
};

TEST(ChatScreen, TheRemoteViewerWithItsViewMenuOpen)
{
  addFonts();
  ChatWorld w;
  ::service::testing::Journal journal;
  SmartPtr<PresenterAccess> access(new PresenterAccess);
  access->endpoint = boost::make_shared<::service::testing::JournalEndpoint>("p", journal, QRect(0, 0, 1600, 1200));
  ClientRemoteViewer viewer(w.repository.get(), SmartPtr<application::dm::InquiryRdModelProjection>(w.model.get()),
                            SmartPtr<application::dm::LoggedOnUser>(), SmartPtr<application::dm::RemoteAccess>(access.get()));
  QMainWindow* window = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "ClientRemoteViewer") window = qobject_cast<QMainWindow*>(widget);
  ASSERT_NE(window, nullptr);
  window->move(30, 30);
  ASSERT_FALSE(windowPicture(*window).isNull());
  EXPECT_EQ(window->size(), QSize(800, 600));
  auto* menu = window->findChild<QMenu*>("menuView");
  ASSERT_NE(menu, nullptr);
  window->menuBar()->setActiveAction(menu->menuAction());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  QTest::qWait(200);
  const QRect both = window->frameGeometry().united(menu->geometry());
  const QImage picture = QApplication::primaryScreen()->grabWindow(0).copy(both).toImage();
  EXPECT_FALSE(keepPicture(picture, QStringLiteral("remoteViewer")).isEmpty());
  EXPECT_TRUE(window->frameGeometry().contains(menu->geometry())) << "the menu lies within the window";
  expectRead(picture, {QStringLiteral("Ansicht"), QStringLiteral("In Fenster einpassen"),
                       QStringLiteral("Vollbild an / aus")});
  menu->hide();
}

struct ViewerOnScreen {
  ViewerOnScreen()
  {
    access->endpoint = boost::make_shared<::service::testing::JournalEndpoint>("p", journal, QRect(0, 0, 1600, 1200));
    viewer = std::make_unique<ClientRemoteViewer>(
        w.repository.get(), SmartPtr<application::dm::InquiryRdModelProjection>(w.model.get()),
        SmartPtr<application::dm::LoggedOnUser>(), SmartPtr<application::dm::RemoteAccess>(access.get()));
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->objectName() == "ClientRemoteViewer") window = qobject_cast<QMainWindow*>(widget);
  }
  ChatWorld w;
  ::service::testing::Journal journal;
  SmartPtr<PresenterAccess> access{new PresenterAccess};
  std::unique_ptr<ClientRemoteViewer> viewer;
  QMainWindow* window = nullptr;
};

// Openbox takes the window to the whole screen and back, and the viewer
// asks for each switch.
TEST(ChatScreen, TheRemoteViewerSwitchesFullScreenUnderTheWindowManager)
{
  ViewerOnScreen v;
  ASSERT_NE(v.window, nullptr);
  ASSERT_FALSE(windowPicture(*v.window).isNull());
  const QSize normal = serverWindowSize(*v.window);
  const QSize whole = QApplication::primaryScreen()->geometry().size();
  ASSERT_NE(normal, whole);
  QSignalSpy requests(v.window, SIGNAL(toggleFullscreenRequest(ClientRemoteViewer*)));
  auto* fullScreen = v.window->findChild<QAction*>("actionFullscreen");
  ASSERT_NE(fullScreen, nullptr);

  fullScreen->trigger();
  // The new size, the window manager's state and Qt's reading of it come
  // in events of their own, in no fixed order.
  ASSERT_TRUE(QTest::qWaitFor([&] { return serverWindowSize(*v.window) == whole; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return v.window->isFullScreen(); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return holds(atomNames(*v.window, "_NET_WM_STATE"), "_NET_WM_STATE_FULLSCREEN"); }, 5000));
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests.at(0).at(0).value<ClientRemoteViewer*>(), v.viewer.get());

  fullScreen->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return serverWindowSize(*v.window) == normal; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !v.window->isFullScreen(); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !holds(atomNames(*v.window, "_NET_WM_STATE"), "_NET_WM_STATE_FULLSCREEN"); }, 5000));
  EXPECT_EQ(requests.size(), 2);
}

// The viewer asks the window manager for a window without the close
// function (the Motif hints, set before the window is mapped). Openbox
// keeps its close button all the same: by its own rule no Motif hint takes
// the close function away, so it still lists the close action.
TEST(ChatScreen, TheRemoteViewerAsksForNoCloseFunction)
{
  constexpr unsigned long cHintsFunctions = 1, cFunctionAll = 1, cFunctionMove = 0x04, cFunctionClose = 0x20;
  ViewerOnScreen v;
  ASSERT_NE(v.window, nullptr);
  ASSERT_FALSE(windowPicture(*v.window).isNull());
  const std::vector<unsigned long> hints = cardinals(*v.window, "_MOTIF_WM_HINTS");
  ASSERT_GE(hints.size(), 3u);
  EXPECT_TRUE(hints[0] & cHintsFunctions) << "the functions are given";
  EXPECT_FALSE(hints[1] & cFunctionAll);
  EXPECT_FALSE(hints[1] & cFunctionClose);
  EXPECT_TRUE(hints[1] & cFunctionMove) << "it may still be moved";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !atomNames(*v.window, "_NET_WM_ALLOWED_ACTIONS").empty(); }, 5000));
  EXPECT_TRUE(holds(atomNames(*v.window, "_NET_WM_ALLOWED_ACTIONS"), "_NET_WM_ACTION_CLOSE"))
      << "openbox's own rule";
}

}  // namespace

// Last: Xlib's macros (None, Status, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

std::vector<unsigned long> property32(QWidget& window, const char* property, Atom type)
{
  std::vector<unsigned long> values;
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return values;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, static_cast<Window>(window.winId()), XInternAtom(dpy, property, False), 0, 64, False,
                         type, &actual, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    // Format 32 comes as longs, whatever their width.
    if (format == 32) {
      const auto* longs = reinterpret_cast<const unsigned long*>(data);
      values.assign(longs, longs + count);
    }
    XFree(data);
  }
  XCloseDisplay(dpy);
  return values;
}

std::vector<unsigned long> cardinals(QWidget& window, const char* property)
{
  return property32(window, property, AnyPropertyType);
}

std::vector<std::string> atomNames(QWidget& window, const char* property)
{
  std::vector<std::string> names;
  const std::vector<unsigned long> atoms = property32(window, property, XA_ATOM);
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return names;
  for (unsigned long atom : atoms)
    if (char* name = XGetAtomName(dpy, static_cast<Atom>(atom))) {
      names.emplace_back(name);
      XFree(name);
    }
  XCloseDisplay(dpy);
  return names;
}

}  // namespace
