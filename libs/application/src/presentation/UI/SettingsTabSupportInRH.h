#pragma once
// SettingsTabSupportInRH: the settings page "Service": the connection
// server's address, the switch for the log file with a button that opens
// the log folder, and (in the remote host only) this computer's name with
// a reset that lets the program determine it anew. With its status line
// shown (the customer module's dialog) it follows the connection as the
// connection page does, and "Übernehmen" applies the dialog's pages.
//
// An apply that changed the server host or the logging switch, and a reset
// of the computer name, set the reconnect mark, which stays set while the
// page lives.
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
class SettingsTabSupportInRH;
}
namespace application::dm {
class DesiredConnection;
}

class SettingsTabSupportInRH : public SettingsTabBase<Ui::SettingsTabSupportInRH> {
  Q_OBJECT

public:
  // `apply` applies the dialog's pages and must be callable; `hideStatus`
  // hides the status line and "Übernehmen".
  SettingsTabSupportInRH(application::service::DO_Repository& repository, QWidget* parent,
                         const boost::function<void()>& apply, bool hideStatus);
  ~SettingsTabSupportInRH() override;

  void overtake() override;
  bool hasChangedDataWhichRequiresReconnect() const override;

  // Whether the entered host or the logging switch differs from the
  // configuration.
  bool dataHasChanged() const;
  void overtakeServerConfiguration();
  void overtakeLogConfiguration();
  std::string getServerUrlFromUi() const;
  void connecting(const boost::function<void()>& apply);
  void updateConnectionView();
  void updateStateText(hx::ErrorID error);
  void resetLabelText();
  void hideNotUsedChilds();
  void prefillNorvalestGroupBox();
  void prefillLogingOutputGroupBox();
  void prefillComputerNameBox();
  void prefillView();
  void setup(const boost::function<void()>& apply);
  void onOpenLogDirectory();
  void onResetComputerName(const boost::function<void()>& apply);
  void onUrlWithinLabelClicked(const QString& target);
  void createAndShowProxyLogin();
  void setStatusIcon(boost::shared_ptr<QPixmap> picture);
  void resetLastConnectionError();
  // Hides the page; whether it was visible.
  bool hide();

private:
  SmartPtr<application::dm::DesiredConnection> mConnection;
  boost::shared_ptr<QPixmap> mOnline, mBusy, mOffline;
  QString mStatusText;
  hx::ErrorID mRememberedError = hx::NoError;
  bool mReconnectMark = false;
  bool mHideStatus;
  boost::shared_ptr<ProxyNeedsAuth> mProxyDialog;
};
