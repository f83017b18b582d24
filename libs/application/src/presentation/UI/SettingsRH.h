#pragma once
// SettingsRH: the remote host's settings dialog, with the pages "Zugriff",
// "Verbindung", "Service" and "Erweitert" (the connection and service pages
// without their status areas). OK refuses passwords that disagree with
// their confirmations (back on "Zugriff", nothing applied); a change the
// server connection depends on asks whether the remote host may restart:
// "Ja" applies every page, writes the stores to disk and starts this
// program as administrator in the service-restarter mode; "Nein", Escape
// or closing the question apply nothing. Any other OK applies and closes.
//
// The apply callback the pages get ("Zurücksetzen" of the computer name)
// checks the passwords first as OK does, so that a password its
// confirmation contradicts is never stored that way either.
//
// Modal but never blocking; the dialog deletes itself when it ends. A
// restarter result that arrives after that is dropped. Main thread only,
// but for the restarter's wait, which the execution service runs on a
// worker thread.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "presentation/UI/ServiceRestart.h"
#include "presentation/UI/SettingsTabs.h"
#include "presentation/applet/DM_AccessTools.h"

#include <QDialog>

#include <boost/shared_ptr.hpp>

class QCloseEvent;
class QListWidgetItem;
class SettingsTab;

namespace Ui {
class SettingsBaseDialog;
}

class SettingsRH : public QDialog, public hx::delegate::CallBack, public ::application::DM_AccessTools {
  Q_OBJECT

public:
  static constexpr const char* cRestarterArguments = ServiceRestart::cArguments;
  static constexpr unsigned cRestarterTimeOutMs = ServiceRestart::cTimeOutMs;

  static void createAndShow(application::service::DO_Repository& repository, QWidget* parent);

  SettingsRH(application::service::DO_Repository& repository, QWidget* parent);
  ~SettingsRH() override;

  void setup(QWidget* dialog);
  void setupWidget(QWidget* dialog);
  // Builds the form and the pages once.
  void setupUI();
  void connection();
  void addTab(SettingsTab* tab, const QString& name);
  // Applies all pages.
  void overtake();
  bool needReconnect() const;
  bool passwordConfirmed();
  void onPushButtonOkayClicked();
  void onRestartAccepted();
  void onRestartDenied();
  void restartService();
  void onRestartProcessResult(hx::ErrorID error, long processId);

public Q_SLOTS:
  void changePage(QListWidgetItem* current, QListWidgetItem* previous);
  void onFinished(int result);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  // The pages' apply callback: the passwords' check, then overtake.
  void applyFromPage();
  void showAccessPage();

  boost::shared_ptr<Ui::SettingsBaseDialog> ui;
  SettingsTabs mTabs;
};
