// The UI controller under an X server and window manager: a remote host
// resting with its tray only maps its window and has it active as soon as
// another instance hands over a connect ID through the IPC, and again when
// that instance asks it to restore after the window was closed.
#pragma push_macro("emit")
#undef emit
#include "delegate/Signal.h"
#include "support/MainThreadQueue.h"
#pragma pop_macro("emit")
#include "support/ControllerWorld.h"
#include "support/IpcPeers.h"

#include "presentation/UI/MainView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <vector>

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

  // The first group of the peer's next line matching `pattern`, waited
  // for while this process's events and queue run; "<none>" after 10 s.
  static std::string nextLine(IpcPeer& peer, const std::string& pattern)
  {
    std::vector<std::string> groups;
    if (!settleUntil(10000, [&] {
          return peer.waitForLine(IpcPeer::Output, std::regex(pattern), &groups, std::chrono::milliseconds(5));
        }))
      return "<none>";
    return groups.size() > 1 ? groups[1] : groups[0];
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

  // Published for the other instances; the second instance (the IPC test
  // program with this user's token) calls in as a hand-over does.
  w.ipcServer()->listen([] { return ::service::endpointNameFrom(norvale::STARTED_BY_SERVICE_AS_INTERACTIVE); }, true);
  ASSERT_TRUE(settleUntil(5000, [] {
    const std::string url = publishedUrl(norvale::STARTED_BY_SERVICE_AS_INTERACTIVE);
    return !url.empty() && url != "/";
  }));
  IpcPeer second(ipcPeerWords({"client", std::to_string(norvale::STARTED_BY_SERVICE_AS_INTERACTIVE)}));
  ASSERT_EQ(nextLine(second, "^(connected|not-connected)$"), "connected");
  second.writeInput("call SupportGuestUI::enterConnectID [\"87654321\"]\n");
  EXPECT_EQ(nextLine(second, "^result SupportGuestUI::enterConnectID (.*)$"), "[]");
  ASSERT_TRUE(settleUntil(5000, [&] { return mappedAndActive(w.controller->mainView()); })) << w.current();
  EXPECT_EQ(w.current(), "RH_StartScreenState");

  // Closed, back to rest; the second instance's restore brings a window back.
  w.seen->post(CLOSE_VIEW_EVENT);
  ASSERT_TRUE(settleUntil(5000, [&] { return w.current() == "RH_AwaitSessionState"; })) << w.current();
  EXPECT_EQ(w.controller->mainView(), nullptr);
  second.writeInput("call SupportGuestUI::restoreUI [\"87654321\"]\n");
  EXPECT_EQ(nextLine(second, "^result SupportGuestUI::restoreUI (.*)$"), "[]");
  EXPECT_TRUE(settleUntil(5000, [&] { return mappedAndActive(w.controller->mainView()); })) << w.current();
  second.writeInput("quit\n");
}

}  // namespace
