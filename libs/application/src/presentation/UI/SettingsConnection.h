#pragma once
// SettingsConnection: the connection settings dialog that the status line
// (host role) and the proxy credentials dialog open, with the pages
// "Verbindung" and "Service" without their status areas. OK applies both
// pages and, when a page changed what the server connection depends on,
// queues the caller's callback, which therefore runs after the dialog has
// closed; the dialog never reconnects itself. Escape and the close button
// apply nothing.
//
// Modal but never blocking; the dialog deletes itself when it ends, so the
// pointer createAndShow returns must not be kept beyond that. Main thread
// only.
#include "delegate/CallBack.h"
#include "presentation/applet/DM_AccessTools.h"

#include <QDialog>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

class QCloseEvent;
class QListWidgetItem;
class SettingsTab;
class SettingsTabConnection;
class SettingsTabSupportInRH;

namespace Ui {
class SettingsBaseDialog;
}

class SettingsConnection : public QDialog, public hx::delegate::CallBack, public ::application::DM_AccessTools {
  Q_OBJECT

public:
  static SettingsConnection* createAndShow(application::service::DO_Repository& repository, QWidget* parent,
                                           const boost::function<void()>& onChanged);

  // onChanged must be callable.
  SettingsConnection(application::service::DO_Repository& repository, QWidget* parent,
                     const boost::function<void()>& onChanged);
  ~SettingsConnection() override;

  void setup(QWidget* dialog);
  void setupWidget(QWidget* dialog);
  void setupUI();
  void connection();
  void addTab(SettingsTab* tab, const QString& name);
  // Makes that row and its page current.
  void showTab(int index);
  // Applies both pages (the pages' apply callback).
  void onOvertakeClicked();
  void onPushButtonOkayClicked();

public Q_SLOTS:
  void changePage(QListWidgetItem* current, QListWidgetItem* previous);
  void onFinished(int result);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  boost::shared_ptr<Ui::SettingsBaseDialog> ui;
  boost::shared_ptr<SettingsTabConnection> mConnectionTab;
  boost::shared_ptr<SettingsTabSupportInRH> mServiceTab;
  boost::function<void()> mOnChanged;
};
