#pragma once
// application::dm::AboutToQuitCatcher: the receiver of the application's
// aboutToQuit through which a logged-on user marks itself logged off when
// the program quits (at log-out and shut-down the system ends it, and the
// application object turns that into a quit). The user owns its catcher
// and destroys it when it shuts down, which cuts the connection, so a quit
// never reaches a user that is gone.
//
// Thread rule: the main thread, where Qt emits aboutToQuit.
#include <QObject>

namespace application::dm {

class LoggedOnUser;

class AboutToQuitCatcher : public QObject {
  Q_OBJECT

public:
  // Connects to the application's aboutToQuit; without a Qt application
  // object there is nothing to connect, and the catcher stays idle.
  explicit AboutToQuitCatcher(LoggedOnUser* user);
  ~AboutToQuitCatcher() override;

  bool isConnected() const { return mConnected; }

public Q_SLOTS:
  void onAboutToQuit();

private:
  LoggedOnUser* mUser;
  bool mConnected = false;
};

}  // namespace application::dm
