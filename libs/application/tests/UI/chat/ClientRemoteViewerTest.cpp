// The remote viewer window over a remote-access object and an endpoint
// double: hidden at first, titled and scaling; control and pointer mouse as
// the object reports; the menu's switches; focus out releases held input;
// no close button; the registry of live viewers at the foundation's end.
#include "support/ChatWorld.h"
#include "support/DialogTesting.h"

#include "LogCapture.h"
#include "manager/Manager.h"
#include "presentation/UI/ClientRemoteViewer.h"
#include "remoteAccess/support/EndpointDoubles.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/session/RemoteAccess.h"
#include "domainmodel/user/LoggedOnUser.h"
#pragma pop_macro("emit")
#include "desktopsharing_views/RemoteAccessEndpointView.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <boost/make_shared.hpp>

namespace {

using namespace application::testing;
using ::service::testing::Journal;
using ::service::testing::JournalEndpoint;

class PresentingRemoteAccess : public application::dm::RemoteAccess {
public:
  boost::shared_ptr<::service::IRemoteAccessEndpoint> endpoint;
  bool controlling = false;
  std::string presenter = "Supporter Bauer";
  boost::shared_ptr<::service::IRemoteAccessEndpoint> remoteAccessEndpoint() const override { return endpoint; }
  bool presenterIsAvailable() const override { return true; }
  bool iAmControler() const override { return controlling; }
  std::string info() const override { return presenter; }
  bool presenterHasAccessToSecureScreen() const override { return false; }
};

QMainWindow* viewerWindow()
{
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "ClientRemoteViewer") return qobject_cast<QMainWindow*>(widget);
  return nullptr;
}

struct Viewing {
  Viewing()
  {
    access->endpoint = boost::make_shared<JournalEndpoint>("presenter", journal, QRect(0, 0, 1600, 1200));
    viewer = std::make_unique<ClientRemoteViewer>(w.repository.get(),
                                                  SmartPtr<application::dm::InquiryRdModelProjection>(w.model.get()),
                                                  SmartPtr<application::dm::LoggedOnUser>(),
                                                  SmartPtr<application::dm::RemoteAccess>(access.get()));
    window = viewerWindow();
  }
  QAction* action(const char* name) const { return window->findChild<QAction*>(name); }
  ChatWorld w;
  Journal journal;
  SmartPtr<PresentingRemoteAccess> access{new PresentingRemoteAccess};
  std::unique_ptr<ClientRemoteViewer> viewer;
  QMainWindow* window = nullptr;
};

TEST(ClientRemoteViewer, StartsHiddenTitledAndScaling)
{
  inDialogApplication([] {
    Viewing v;
    ASSERT_NE(v.window, nullptr);
    EXPECT_FALSE(v.window->isVisible());
    EXPECT_EQ(v.window->windowTitle(), "Supporter Bauer");
    EXPECT_EQ(v.viewer->title(), "Supporter Bauer");
    ASSERT_NE(v.action("actionScaleToFitWindowSize"), nullptr);
    EXPECT_TRUE(v.action("actionScaleToFitWindowSize")->isChecked());
    EXPECT_EQ(v.action("actionScaleToFitWindowSize")->text(), "In Fenster einpassen");
    EXPECT_EQ(v.action("actionFullscreen")->text(), "Vollbild an / aus");
    EXPECT_TRUE(v.viewer->view()->isScalingContent());
    EXPECT_EQ(v.window->centralWidget(), v.viewer->view()->getWidget());
    EXPECT_FALSE(v.window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(v.window->windowFlags() & Qt::CustomizeWindowHint);
    EXPECT_TRUE(v.window->acceptDrops());
    EXPECT_EQ(v.viewer->view()->getScreenWidget()->interactionMode(), 1) << "the pointer mouse";
    v.viewer->showMainWindow();
    EXPECT_TRUE(v.window->isVisible());
    v.viewer->hideMainWindow();
    EXPECT_FALSE(v.window->isVisible());
  });
}

TEST(ClientRemoteViewer, ControlPointerMouseAndTitleFollowTheNotifications)
{
  inDialogApplication([] {
    Viewing v;
    app_elements::window::QTmWidget* screen = v.viewer->view()->getScreenWidget();
    const int pointerMode = screen->interactionMode();
    v.access->controlling = true;
    v.access->presenter = "Supporterin Weiß";
    v.access->notifyChange();
    letRun();
    EXPECT_EQ(pointerMode, 1);
    EXPECT_EQ(screen->interactionMode(), 0) << "remote control";
    EXPECT_EQ(v.window->windowTitle(), "Supporterin Weiß");
    v.access->controlling = false;
    v.access->notifyChange();
    letRun();
    EXPECT_EQ(screen->interactionMode(), pointerMode);
  });
}

TEST(ClientRemoteViewer, TheMenuSwitchesScalingAndFullScreen)
{
  inDialogApplication([] {
    Viewing v;
    QSignalSpy requests(v.window, SIGNAL(toggleFullscreenRequest(ClientRemoteViewer*)));
    v.viewer->showMainWindow();
    v.action("actionScaleToFitWindowSize")->trigger();
    EXPECT_FALSE(v.viewer->view()->isScalingContent());
    v.action("actionScaleToFitWindowSize")->trigger();
    EXPECT_TRUE(v.viewer->view()->isScalingContent());
    v.action("actionFullscreen")->trigger();
    letRun();
    EXPECT_TRUE(v.window->isFullScreen());
    v.action("actionFullscreen")->trigger();
    letRun();
    EXPECT_FALSE(v.window->isFullScreen());
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.at(0).at(0).value<ClientRemoteViewer*>(), v.viewer.get());
  });
}

// The presenter's 1600 x 1200 screen in the 800 x 600 window: scaled it
// fits without scroll bars; unscaled it is shown 1:1 and scrolls both ways.
TEST(ClientRemoteViewer, UnscaledThePictureKeepsItsSizeAndScrolls)
{
  inDialogApplication([] {
    Viewing v;
    v.viewer->showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.window));
    auto* scroller = qobject_cast<QScrollArea*>(v.viewer->view()->getWidget());
    ASSERT_NE(scroller, nullptr);
    QWidget* screen = v.viewer->view()->getScreenWidget();
    letRun();
    EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroller->verticalScrollBar()->maximum(), 0);
    EXPECT_LE(screen->width(), v.window->width());

    v.action("actionScaleToFitWindowSize")->trigger();
    letRun();
    EXPECT_FALSE(v.action("actionScaleToFitWindowSize")->isChecked());
    EXPECT_EQ(screen->size(), QSize(1600, 1200));
    EXPECT_TRUE(scroller->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());
    EXPECT_GT(scroller->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(scroller->verticalScrollBar()->maximum(), 0);

    v.action("actionScaleToFitWindowSize")->trigger();
    letRun();
    EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroller->verticalScrollBar()->maximum(), 0);
  });
}

TEST(ClientRemoteViewer, LosingTheFocusReleasesHeldInputGainingItDoesNothing)
{
  inDialogApplication([] {
    Viewing v;
    auto flushes = [&v] {
      int count = 0;
      for (const std::string& line : v.journal) count += line.find("flushState") != std::string::npos;
      return count;
    };
    const int before = flushes();
    QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(v.window, &in);
    EXPECT_EQ(flushes(), before);
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(v.window, &out);
    EXPECT_EQ(flushes(), before + 1);
  });
}

TEST(ClientRemoteViewer, ALiveViewerIsReportedAtEachFiringOfTheLifetimeSignal)
{
  inDialogApplication([] {
    norvale::testing::LogCapture log;
    {
      Viewing v;
      (*hx::getManagerLifetimeEvent())(LAYER_RELEASE_BEGINS);
      (*hx::getManagerLifetimeEvent())(LAYER_RELEASE_DONE);
      EXPECT_EQ(log.linesWith("still 1 active instances.").size(), 2u);
    }
    log.take();
    (*hx::getManagerLifetimeEvent())(LAYER_RELEASE_BEGINS);
    EXPECT_TRUE(log.linesWith("active instances").empty());
    EXPECT_EQ(ClientRemoteViewer::liveInstances(), 0u);
    EXPECT_GE(ClientRemoteViewer::constructedInstances(), 1u);
  });
}

}  // namespace
