#pragma once
// ConnectionStateView: the 42-pixel status line of the step strip. A
// 16 x 16 picture (online, busy, offline) and one rich-text message tell
// how the connection to the service's servers stands; where the user can
// act on a failure the message carries one link, which opens the settings
// dialog of this program's role ("open config"), the proxy credentials
// dialog ("open proxy auth") or the service's maintenance page
// ("OPEN_MAINTENANCE_URL"). Other targets, and the known ones in another
// letter case, do nothing; links never open by themselves.
//
// Every update that carries an error posts CONNECTION_ERROR; the first
// update online with the server link after anything else posts
// CONNECTION_SUCCESS. Events reach the bus after the update.
//
// The strip follows the connection wish and the server link's connection
// signal from setup on. Main thread only; the destructor drops every
// connection first, so late notifications are dropped.
// The framework headers come before Qt's, whose "emit" macro would rewrite
// their names.
#pragma push_macro("emit")
#undef emit
#include "ErrorID.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "presentation/applet/DM_AccessTools.h"
#include "presentation/applet/EventBusEndpoint.h"
#pragma pop_macro("emit")

#include <QString>
#include <QWidget>

#include <boost/shared_ptr.hpp>

class ProxyNeedsAuth;
class QPixmap;
class Ui_ConnectionStateView;

namespace application {
class EventBus;
namespace dm {
class DesiredConnection;
}
}  // namespace application

class ConnectionStateView : public QWidget,
                            public hx::delegate::Observable,
                            public application::DM_AccessTools,
                            public application::EventBusEndpoint {
  Q_OBJECT

public:
  static constexpr unsigned cEventHistory = 20;

  explicit ConnectionStateView(QWidget* parent);
  ~ConnectionStateView() override;

  // Binds the repository and the bus, builds the form and shows the
  // current state at once.
  void setup(application::service::DO_Repository& repository, application::EventBus& bus);
  // The same for a strip whose repository and bus were bound before.
  void setup();
  // Builds the form (once) and holds "Verbindungsaufbau...".
  void setupUI();
  void bindDM_Events();
  void updateConnectionStateView();
  // Shows the message of `error` and holds it.
  void updateStateText(hx::ErrorID error);
  // Holds "Verbindungsaufbau..." without showing it.
  void resetLabelText();
  void onUrlWithinLabelClicked(const QString& target);
  void createAndShowSettings();
  void createAndShowProxyLogin();
  void openMaintenanceJumplLink();
  void onOpenSettingsRequest();
  void onOpenProxyAuthRequest();
  // The connection settings dialog's completion; nothing to do, the
  // dialog's changes come back as connection changes.
  void onConnectionSettingsChanged();
  void setStatusIcon(boost::shared_ptr<QPixmap> picture);
  // Shows `text` without holding it.
  void setStatusText(const QString& text);
  void resetLastConnectionError();
  void show();
  void hide();

  // What the strip remembers and holds (for its owner's inspection).
  hx::ErrorID lastConnectionError() const { return mLastError; }
  const QString& statusText() const { return mStatusText; }

private:
  Ui_ConnectionStateView* ui = nullptr;
  SmartPtr<application::dm::DesiredConnection> mConnection;
  hx::ErrorID mLastError = hx::NoError;
  QString mStatusText;
  boost::shared_ptr<QPixmap> mOnline, mBusy, mOffline;
  boost::shared_ptr<ProxyNeedsAuth> mProxyDialog;
};
