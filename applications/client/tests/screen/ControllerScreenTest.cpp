// The UI controller under an X server and window manager: a remote host
// resting with its tray only maps its window and has it active as soon as
// another instance hands over a connect ID, and again when asked to
// restore after the window was closed.
#pragma push_macro("emit")
#undef emit
#include "delegate/Signal.h"
#include "support/MainThreadQueue.h"
#pragma pop_macro("emit")
#include "support/ControllerWorld.h"

#include "presentation/UI/MainView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace client::testing;
using namespace application;

class ControllerScreen : public ::testing::Test {
protected:
  ControllerScreen() { separateQueue() = &queue; }
  ~ControllerScreen() override { separateQueue() = nullptr; }

  // Runs the events and the main thread's queue until `done` holds.
  static bool settleUntil(int ms, const std::function<bool()>& done)
  {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > ms) return false;
      settle();
      QTest::qWait(10);
    }
    return true;
  }
  // The main window is mapped, shown by the X server, and the active one.
  static bool mappedAndActive(const boost::shared_ptr<MainView>& view)
  {
    return view && view->isVisible() && view->windowHandle() && view->windowHandle()->isExposed() &&
           QApplication::activeWindow() == view.get();
  }

  MainThreadQueue queue;
};

TEST_F(ControllerScreen, AHandedOverIdMapsAndActivatesTheRemoteHostsWindow)
{
  ClientWorld::Options remoteHost;
  remoteHost.role = tirem::remoteHost;
  ControllerWorld w(norvale::STARTED_BY_SERVICE_AS_INTERACTIVE, remoteHost);
  w.takeTheRight();
  w.make();
  w.controller->start();
  ASSERT_TRUE(settleUntil(5000, [&] { return w.current() == "RH_AwaitSessionState"; })) << w.current();
  EXPECT_EQ(w.controller->mainView(), nullptr) << "at rest only the tray shows";

  w.controller->enterConnectID("87654321", SupportGuestUI::ResultText(), SupportGuestUI::ErrorCallback());
  ASSERT_TRUE(settleUntil(5000, [&] { return mappedAndActive(w.controller->mainView()); })) << w.current();
  EXPECT_EQ(w.current(), "RH_StartScreenState");

  // Closed, back to rest; the second instance's restore brings a window back.
  w.seen->post(CLOSE_VIEW_EVENT);
  ASSERT_TRUE(settleUntil(5000, [&] { return w.current() == "RH_AwaitSessionState"; })) << w.current();
  w.controller->restoreUI(SupportGuestUI::ResultText(), SupportGuestUI::ErrorCallback());
  EXPECT_TRUE(settleUntil(5000, [&] { return mappedAndActive(w.controller->mainView()); })) << w.current();
}

}  // namespace
