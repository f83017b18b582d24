#pragma once
// CurrentEventsView: the main window's step strip, a 42-pixel band that
// names the step the customer is in. The views announce their steps as
// application events; the strip turns each announcement into one of its
// pages. While the connection wish is not online, or reports an error, the
// strip shows the connection status line instead, and keeps it for a grace
// after the connection is good again before it returns to the step
// announced last (announcements during the line or the grace are noted,
// the last one wins). A good report during the grace does not restart it.
//
// Built into the main window's form; the window calls setup with its
// repository and bus. Main thread only; the destructor drops every
// connection first, so late notifications are dropped.
// The framework headers come before Qt's, whose "emit" macro would rewrite
// their names.
#pragma push_macro("emit")
#undef emit
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "presentation/applet/DM_AccessTools.h"
#include "presentation/applet/EventBusEndpoint.h"
#pragma pop_macro("emit")

#include <QWidget>

#include <boost/shared_ptr.hpp>

class QEvent;
class QTimer;
class Ui_CurrentEventsView;

namespace application {
class EventBus;
namespace dm {
class DesiredConnection;
}
}  // namespace application

class CurrentEventsView : public QWidget,
                          public hx::delegate::Observable,
                          public application::DM_AccessTools,
                          public application::EventBusEndpoint {
  Q_OBJECT

public:
  static constexpr unsigned cEventHistory = 20;
  // The pages, in the order of the form.
  enum Page {
    WelcomePage = 0,
    ConnectionPage = 1,
    SupportCaseInputPage = 2,
    InRemoteAccessPage = 3,
    InChatPage = 4,
    WaitingPage = 5,
    SupporterDisconnectedPage = 6,
    SwitchVersionPage = 7,
  };
  // How long the connection line stays after a good report.
  static constexpr int cGraceMs = 5000;
  // The grace in use (tests shorten it).
  static int graceMs;

  explicit CurrentEventsView(QWidget* parent);
  ~CurrentEventsView() override;

  // Joins repository and bus, binds the connection wish and builds the
  // form; called once.
  void setup(application::service::DO_Repository& repository, application::EventBus& bus);

  // The page an announcement selects; -1 for an event that selects none.
  static int pageOf(int eventType);

  void onEventBus(const boost::shared_ptr<QEvent>& event) override;

  void show() { QWidget::show(); }
  bool hide();

  // For the owner's and the tests' inspection.
  int wantedPage() const { return mWantedPage; }
  int currentPage() const;
  bool graceRuns() const { return mHideTimer != nullptr; }
  // What is left of the grace; -1 while none runs.
  int graceRemainingMs() const;

public Q_SLOTS:
  void onCloseView();
  // Builds the form and binds the connection handler.
  void setup();

private:
  void onConnectionChanged();
  void onGraceOver();
  void setWantedPage(int page);
  bool mayChangePageNow() const;
  void showPage(int page);
  void dropTimer();

  int mWantedPage = WelcomePage;
  SmartPtr<application::dm::DesiredConnection> mConnection;
  Ui_CurrentEventsView* ui = nullptr;
  QTimer* mHideTimer = nullptr;
};
