#pragma once
// MainView: the client's one top-level window in both editions: a dark
// header (company logo and name, help, settings), the step strip, one
// content view at a time and a dark footer with the product line and the
// version. The states put their views in with addContentWidget and drive
// the window through application events; the window posts none itself.
//
// It shows the company of the current support case in its header and
// colours, opens the edition's settings (behind the settings password where
// the remote host asks for one), keeps its geometry under "ClientMainView",
// hands a close to the current content view, dims the content while the
// server connection is broken, and hosts the confirmation questions that
// supporters put to the logged-on user.
//
// Main thread only; the destructor leaves the bus and unhooks the user
// first.
#pragma push_macro("emit")
#undef emit
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "presentation/applet/DM_AccessTools.h"
#include "presentation/applet/EventBusEndpoint.h"
#pragma pop_macro("emit")

#include <QDialog>
#include <QSize>

#include <boost/shared_ptr.hpp>

#include <string>

class AskForConfirmation;
class QCloseEvent;
class QEvent;
class Ui_MainView;

namespace hx {
class commandLineInterface;
}

namespace application {
class EventBus;
namespace dm {
class CompanyAccount;
class Configuration;
class DesiredConnection;
class LocalComputer;
class LoggedOnUser;
}  // namespace dm
}  // namespace application

class MainView : public QDialog,
                 public hx::delegate::Observable,
                 public application::DM_AccessTools,
                 public application::EventBusEndpoint {
  Q_OBJECT

public:
  static constexpr unsigned cEventHistory = 20;
  static constexpr const char* cGeometryName = "ClientMainView";
  static constexpr int cWidth = 340;
  static constexpr int cHeight = 580;
  // Header, step strip and footer above and below the content.
  static constexpr int cFrameHeight = 114;

  MainView(application::service::DO_Repository& repository, application::EventBus& bus,
           hx::commandLineInterface* commandLine);
  ~MainView() override;

  // The given view becomes the only one of the content area; the one before
  // is taken out, not deleted.
  void addContentWidget(QWidget* view);
  void show() { QDialog::show(); }
  bool hide();
  bool isVisible() const { return QDialog::isVisible(); }
  void hideSettingsButton();
  void saveGeometryToConfiguration();

  void onEventBus(const boost::shared_ptr<QEvent>& event) override;

  bool eventFilter(QObject* watched, QEvent* event) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // For the tests' inspection.
  const SmartPtr<application::dm::CompanyAccount>& shownCompany() const { return mCompany; }
  AskForConfirmation* confirmation() const { return mConfirmation.get(); }

public Q_SLOTS:
  void onOpenSettingsRequest();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void onModelChanged();
  void onUserHookChanged();
  void updateCompanyView();
  void updateColours();
  void setLogo(const std::string& key);
  void setName(const std::string& name);
  void setShownCompany(const SmartPtr<application::dm::CompanyAccount>& account);
  void askForSettingsPassword(bool remoteHost);
  void openSettings(bool remoteHost);
  void restoreGeometryFromConfiguration();
  void releaseContent();

  hx::commandLineInterface* mCommandLine;
  SmartPtr<application::dm::Configuration> mConfig;
  SmartPtr<application::dm::LocalComputer> mComputer;
  SmartPtr<application::dm::DesiredConnection> mConnection;
  SmartPtr<application::dm::CompanyAccount> mCompany;
  SmartPtr<application::dm::LoggedOnUser> mUser;
  Ui_MainView* ui;
  boost::shared_ptr<AskForConfirmation> mConfirmation;
};
