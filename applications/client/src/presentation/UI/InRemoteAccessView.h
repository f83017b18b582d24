#pragma once
// InRemoteAccessView: the main window's content while a support case of the
// local user runs, in both editions. It shows the assigned supporter
// (avatar, name, phone; outside texts shown as plain text), the support
// time, the session state strip, and the inquiry's chat and history on two
// tab pages. While the read model reports a session it shows the strip,
// keeps a RemoteAccess object and the remote viewer window, which is up only
// while another participant presents and the view is visible. While the
// remembered supporter's life sign shows the disconnected state the view is
// dimmed and disabled, except for the state strip, so that "NOT-AUS" stays
// usable.
//
// It also lends the local user object a window for the supporter's
// installation requests: the question whether the remote host may be
// installed, its download and installation with a progress dialog, and the
// progress of a tool preparation. The requested company account must be a
// company ID of 9 or 10 digits; anything else is answered hx_WrongParameter
// and nothing is fetched or run.
//
// It posts ENTER_SHOW_CHAT, ENTER_SHOW_IN_REMOTE_ACCESS,
// ENTER_SHOW_SUPPORTER_DISCONNECT, CHANGE_WINDOW_SIZE_TO_BIGGEST,
// CHAT_GLOBAL_AMOUT_CHANGE and, for a close from the window system,
// CLOSE_VIEW_EVENT; a close from the program goes to CloseClientHelper. It
// handles no event.
//
// Thread rule: the Qt main thread.
#pragma push_macro("emit")
#undef emit
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/company/CompanyAccountNameIdentity.h"
#include "presentation/applet/DM_AccessTools.h"
#include "presentation/applet/EventBusEndpoint.h"
#pragma pop_macro("emit")

#include <QString>
#include <QWidget>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

class ClientRemoteViewer;
class CloseClientHelper;
class DownloadAndInstallRH;
class DropEventHandler;
class NRVbasicDialog;
class Ui_InRemoteAccessView;

namespace application::dm {
class CompanyAccount;
class InquiryRdModelProjection;
class InstallRemoteHostService;
class LoggedOnUser;
class RemoteAccess;
class Session;
class Supporter;
class Taxameter;
}  // namespace application::dm

class InRemoteAccessView : public QWidget, public application::DM_AccessTools, public application::EventBusEndpoint {
  Q_OBJECT
public:
  using UserAnswerCallback = boost::function<void(std::int32_t)>;
  using ProgressCallback = boost::function<void(std::int64_t, std::int64_t)>;

  InRemoteAccessView(application::service::DO_Repository& repository, application::EventBus& bus,
                     const SmartPtr<application::dm::LoggedOnUser>& user,
                     const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry);
  ~InRemoteAccessView() override;

  void show();
  bool hide();
  bool isVisible() const;

  // The installation requests of the local user object.
  void hookCallbackToLoggedOnUser();
  void unhookCallbackToLoggedOnUser();
  void askForAllowInstallRemoteHostEvent(const boost::function<void(std::int32_t)>& answer);
  void startDownloadAndInstallRH(const application::dm::CompanyAccountNameIdentity& company,
                                 const boost::function<void(const std::string&)>& result,
                                 const boost::function<void(hx::ErrorID)>& error);
  void cancelDownload(const SmartPtr<application::dm::InstallRemoteHostService>& service);
  ProgressCallback createProgressCallback(const std::string& toolName, const boost::function<void()>& cancel);
  void onToolPreparationProgress(long long done, long long total, NRVbasicDialog* dialog);
  QString labelForQuestionBySupporter() const;
  QString supporterName() const;

  // What the state and the tests look at.
  Ui_InRemoteAccessView* form() const { return mUi; }
  const boost::shared_ptr<ClientRemoteViewer>& remoteViewer() const { return mRemoteViewer; }
  const SmartPtr<application::dm::RemoteAccess>& remoteAccess() const { return mRemoteAccess; }
  const boost::shared_ptr<DownloadAndInstallRH>& installationProgress() const { return mInstallProgress; }

Q_SIGNALS:
  void amountChanged(int anz);

public Q_SLOTS:
  void reconnectAmountChanged(int anz);
  void onToChat();
  void onToHistory();

protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void setup();
  void setupUi();
  void setupFontSizes();
  void setupAndConnectChatView();
  void setupHistoryView();
  void bindDM();
  void destroy();

  void updateStateInformation(const SmartPtr<application::dm::Supporter>& supporter);
  void updateCurrentSupporterForLifeSignCheck(const SmartPtr<application::dm::Supporter>& supporter);
  void setDisconnectedLook(bool disconnected);
  void bindCompanyAccountToView();
  void onCompanyAccountChanged();
  void udpateChatAndHistoryView();
  void onUpdateViewsOnSessionChanged(const SmartPtr<application::dm::Session>& session);
  void bindTaxameterToView();
  void updateTaxameterView();
  void bindCurrentResourceToViewer(const SmartPtr<application::dm::Session>& session);
  void createRemoteViewer(const SmartPtr<application::dm::Session>& session);
  void onCurrentResource();
  void updateRemoteViewerVisibility();
  void onInquiryChanged();
  template <class T>
  boost::function<void(hx::ErrorID)> failedLookup(SmartPtr<T>* slot, void (InRemoteAccessView::*handler)());

  Ui_InRemoteAccessView* mUi = nullptr;
  boost::shared_ptr<ClientRemoteViewer> mRemoteViewer;
  boost::shared_ptr<DownloadAndInstallRH> mInstallProgress;
  SmartPtr<application::dm::Taxameter> mTaxameter;
  SmartPtr<application::dm::CompanyAccount> mCompanyAccount;
  SmartPtr<application::dm::LoggedOnUser> mUser;
  SmartPtr<application::dm::InquiryRdModelProjection> mInquiry;
  SmartPtr<application::dm::RemoteAccess> mRemoteAccess;
  SmartPtr<application::dm::Supporter> mLifeSignSupporter;
  SmartPtr<CloseClientHelper> mCloseHelper;
  boost::shared_ptr<DropEventHandler> mDropHandler;
};
