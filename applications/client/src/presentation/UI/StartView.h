#pragma once
// StartView: the first screen of every support case, in both editions. On
// "Fernwartung" the customer types the session number the supporter gave;
// "Starten" lets the local logged-on user attend the inquiry behind it. On
// "Support-Anfrage" the customer types the supporter's company ID and sends
// a support request with his sender data into that company's list.
//
// What is typed goes into the nested ViewModel; every change of the model,
// of the connection wish and of the local computer redraws the buttons,
// borders, messages and terms links from it. The view reports pages shown
// and choices made as application events; it changes no state itself.
//
// With the command-line option "SessionId" equal to the number, the view
// enters the session by itself once its inquiry is found open, at most
// once per view.
//
// Thread rule: the Qt main thread.
#pragma push_macro("emit")
#undef emit
#include "ErrorID.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "presentation/applet/DM_AccessTools.h"
#include "presentation/applet/EventBusEndpoint.h"
#pragma pop_macro("emit")

#include <QSize>
#include <QWidget>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <memory>
#include <string>

class AGBs;
class GetVerifiedPasswordFromUser;
class QCloseEvent;
class QTimer;
class Ui_StartView;

namespace hx {
class commandLineInterface;
}
namespace application::dm {
class Configuration;
class DesiredConnection;
class DomainObject;
class LocalComputer;
}  // namespace application::dm

class StartView : public QWidget,
                  public hx::delegate::Observable,
                  public application::DM_AccessTools,
                  public application::EventBusEndpoint {
  Q_OBJECT
public:
  class ViewModel;

  // While the company of the found inquiry is not known yet, entering waits
  // this long before it tries again.
  static int retryEnterMilliseconds;

  StartView(application::service::DO_Repository& repository, application::EventBus& bus,
            hx::commandLineInterface* commandLine);
  ~StartView() override;

  void show();
  // Whether the view was visible before.
  bool hide();
  bool isVisible() const;
  void activate();

  // A connection ID from outside: a company ID goes to the support-request
  // tab, anything else to the session field; an empty one changes nothing.
  void tryPresetConnectionID(const std::string& id);
  void updateViewModel();

  bool eventFilter(QObject* watched, QEvent* event) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  void onEventBus(const boost::shared_ptr<QEvent>& event) override;

  // The form and the model, for the state that shows the view and the tests.
  Ui_StartView* form() const { return mUi.get(); }
  ViewModel& model() const { return *mModel; }

public Q_SLOTS:
  void onShowStartRemoteSupport();
  void onShowRequestSupport();
  void onChangedSessionNumber(const QString& text);
  void onChangedCompanyId(const QString& text);
  void onTryEnterSession();
  void onTryRequestSupport();
  void onAbortSupportRequest();
  void onTryCreateSupportRequest();
  void onAGBLinkClicked(const QString& link);
  void onCompanyAGBLinkClicked(const QString& link);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void setupForm();
  void setupFontSizes();
  void presetConnectionIds();
  void bindDomainObjects();
  void onChangedModel();
  bool sessionNumberIsInvalid() const;
  void updateStartButton();
  void updateSessionInput();
  void tryAutomaticEntry();
  void updateTermsLinks();
  void askForSessionPassword();
  void openInquiryOfSession();
  void scheduleEnterRetry();

  void showRequestSupport_CompanyIdInput();
  void showRequestSupport_CaseInput();
  void updateCreateSupportRequestInput();
  void resetCaseInput();
  bool isSupportRequestDataValid();
  void createInquiry();
  void onInquiryCreated(const SmartPtr<application::dm::DomainObject>& inquiry);
  void onInquiryCreationFailed(hx::ErrorID error);

  std::unique_ptr<Ui_StartView> mUi;
  SmartPtr<application::dm::Configuration> mConfiguration;
  SmartPtr<application::dm::LocalComputer> mLocalComputer;
  SmartPtr<application::dm::DesiredConnection> mDesiredConnection;
  std::unique_ptr<ViewModel> mModel;
  boost::shared_ptr<AGBs> mAGBs;
  // The open password prompt; the inquiry's password lives only in its
  // verifier.
  boost::weak_ptr<GetVerifiedPasswordFromUser> mPasswordPrompt;
  // The single-shot retry of entering while the inquiry's company is
  // looked up; a child of the view, so it dies with it.
  QTimer* mEnterRetry = nullptr;
  // The automatic entry by "SessionId" happened (it is done once per view).
  bool mAutoEntered = false;
};
