#pragma once
// SettingsAdHoc: the customer module's settings dialog, with the pages
// "Verbindung" and "Service". OK applies both pages and, when a page changed
// what the server connection depends on, lets the connection wish
// reconnect; the connection page's "Übernehmen" does the same while the
// dialog stays open. Escape and the close button apply nothing.
//
// Modal but never blocking: createAndShow returns at once, and the dialog
// deletes itself when it ends. Main thread only.
#include "delegate/CallBack.h"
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

class SettingsAdHoc : public QDialog, public hx::delegate::CallBack, public ::application::DM_AccessTools {
  Q_OBJECT

public:
  static void createAndShow(application::service::DO_Repository& repository, QWidget* parent);

  SettingsAdHoc(application::service::DO_Repository& repository, QWidget* parent);
  ~SettingsAdHoc() override;

  void setup(QWidget* dialog);
  void setupWidget(QWidget* dialog);
  // Builds the form and the pages once.
  void setupUI();
  void connection();
  void addTab(SettingsTab* tab, const QString& name);
  // Applies all pages (the pages' apply callback).
  void overtake();
  void onPushButtonOkayClicked();
  bool needReconnect() const;

public Q_SLOTS:
  void changePage(QListWidgetItem* current, QListWidgetItem* previous);
  void onFinished(int result);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  boost::shared_ptr<Ui::SettingsBaseDialog> ui;
  SettingsTabs mTabs;
};
