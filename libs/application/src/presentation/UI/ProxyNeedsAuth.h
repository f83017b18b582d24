#pragma once
// ProxyNeedsAuth: asks for the user name, password and, where the proxy's
// authentication wants one, the domain of the proxy through which the
// program reaches the service's servers. It shows the proxy of the last
// connection attempt, stores what the user enters as this user's network
// settings (and, when asked, first as the login of all users), and lets
// the connection wish reconnect when the parameters changed. Its button
// opens the connection settings dialog instead.
//
// With a parent the dialog is modal, without one modeless; either way a
// tool window on top. It lives while a holder keeps the shared pointer
// createAndShowQueryForActiveProxy returns (also when the parent goes
// first: the pointer then deletes nothing). Closing only hides it.
//
// Main thread only.
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "presentation/applet/DM_AccessTools.h"

#include <QDialog>

#include <boost/shared_ptr.hpp>

namespace Ui {
class ProxyNeedsAuth;
}
namespace application::dm {
class Configuration;
}
namespace service {
class ProxySettings;
}

class ProxyNeedsAuth : public QDialog, public hx::delegate::CallBack, public ::application::DM_AccessTools {
  Q_OBJECT

public:
  static boost::shared_ptr<ProxyNeedsAuth> createAndShowQueryForActiveProxy(
      QWidget* parent, application::service::DO_Repository& repository);

  ProxyNeedsAuth(QWidget* parent, application::service::DO_Repository& repository);
  ~ProxyNeedsAuth() override;

  void setupUI();
  void setup(QWidget* parent);
  void setupWidget(QWidget* parent);
  void setupFontSizes();
  ::service::ProxySettings proxySettings() const;
  SmartPtr<application::dm::Configuration> config() const;
  // Reads the fields and stores them (acceptance without reconnect and close).
  void overtakeSettingsFromDialog();
  void forceUseOfChangedSettings();
  // The connection settings dialog's callback: reconnect, then close.
  void onConnectionSettingsChanged();

private Q_SLOTS:
  void onAccept();
  void onReject();
  void onConnectionSettings();

private:
  void prefillDialogWithSettings();
  void readSettingsFromNetworkTab();

  boost::shared_ptr<Ui::ProxyNeedsAuth> ui;
  SmartPtr<application::dm::Configuration> mConfiguration;
  boost::shared_ptr<::service::ProxySettings> mSettings;
  bool mUseForAllUsers = false;
};
