#pragma once
// SettingsTabConnection: the settings page "Verbindung". The user decides
// here whether a proxy is given by hand (address and port) or found
// automatically, whether the rugwise mode restricts the server connection to
// its HTTP tunnel modes, and which browser's user agent the connection
// shows. All of it is one service::ProxySettings value, read from the
// configuration when the page is built and written back when the dialog
// applies the page. The proxy login and the needs-domain flag are not the
// page's: applying takes them from what the configuration holds then, so a
// login the proxy dialog stored meanwhile is kept.
//
// With its status area shown (the customer module's dialog) the page
// follows the connection wish and the server link, shows the state with
// its errors and links, and "Übernehmen" applies the dialog's pages at once.
//
// Main thread only.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "presentation/UI/SettingsTabBase.h"

#include <QString>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

class ProxyNeedsAuth;
class QPixmap;

namespace Ui {
class SettingsTabConnection;
}
namespace application::dm {
class DesiredConnection;
}
namespace service {
class ProxySettings;
}

class SettingsTabConnection : public SettingsTabBase<Ui::SettingsTabConnection> {
  Q_OBJECT

public:
  // `apply` applies the dialog's pages; `hideStatus` hides the status area.
  SettingsTabConnection(application::service::DO_Repository& repository, QWidget* parent,
                        const boost::function<void()>& apply, bool hideStatus);
  ~SettingsTabConnection() override;

  void overtake() override;
  // True after an applied change, otherwise whether the fields differ from
  // the held settings.
  bool hasChangedDataWhichRequiresReconnect() const override;

  bool dataHasChanged() const;
  void updateConnectionView();
  void onChangedConnectionState();
  // Shows the message of `error` and holds it.
  void updateStateText(hx::ErrorID error);
  void resetLabelText();
  void onUrlWithinLabelClicked(const QString& target);
  void createAndShowProxyLogin();

  void prefillProxyConfigurationSettings();
  void prefillExtentedConnectionSettings();
  void addUserAgentItem(const QString& browser, const QString& agent);
  // The current row's user agent; empty without a selection.
  std::string getSelectedUserAgent() const;
  void overtakeFromConnectionSetting();
  void overtakeFromExtentedConnectionSetting();

  // The browser names and user-agent texts of the list, in order.
  static const std::pair<const char*, const char*> cUserAgents[16];

private:
  void setup(const boost::function<void()>& apply);
  void showStatusText(const QString& text);

  SmartPtr<application::dm::DesiredConnection> mConnection;
  boost::shared_ptr<::service::ProxySettings> mSettings;
  boost::shared_ptr<QPixmap> mOnline, mBusy, mOffline;
  boost::shared_ptr<ProxyNeedsAuth> mProxyDialog;
  bool mShowStatus;
  bool mChangedAtOvertake = false;
  hx::ErrorID mRememberedError = hx::NoError;
  QString mStatusText;
};
