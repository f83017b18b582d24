#include "presentation/UI/InRemoteAccessView.h"

#include "ui_InRemoteAccessView.h"

#pragma push_macro("emit")
#undef emit
#include "StringUtils.h"
#include "applet/CloseClientHelper.h"
#include "applet/DownloadAndInstallRH.h"
#include "domainmodel/DO_Binder.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/computer/InstallRemoteHostService.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/RemoteAccess.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/OnOwnThread.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/values/DateTime.h"
#include "presentation/applet/AppEvent.h"
#include "service/DO_Repository.h"
#pragma pop_macro("emit")

#include "UiTools/StyleSheets.h"
#include "UiTools/TextSnippets.h"
#include "UiTools/WebAddresses.h"
#include "UiTools/WidgetText.h"
#include "presentation/UI/ClientRemoteViewer.h"
#include "presentation/UI/DropEventHandler.h"
#include "presentation/UI/NRVbasicDialog.h"
#include "presentation/UI/WebLinks.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QPointer>

#include <algorithm>

using application::dm::DO_Binder;

namespace {

constexpr unsigned cInRemoteAccessViewHistory = 20;
// The main part of a supporter's life sign while his published object is
// out of step with the process that owns it.
constexpr std::uint32_t cLifeSignDisconnected = 8;
constexpr int cLocalAdministratorRole = 1;

// A company ID as customers type it: the only account a supporter may have
// the remote host installed for. The name goes into the arguments of a
// setup run with administrator rights.
bool isCompanyId(const std::string& name)
{
  return (name.size() == 9 || name.size() == 10) &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

InRemoteAccessView::InRemoteAccessView(application::service::DO_Repository& repository, application::EventBus& bus,
                                       const SmartPtr<application::dm::LoggedOnUser>& user,
                                       const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry)
    : QWidget(nullptr),
      application::DM_AccessTools(&repository),
      application::EventBusEndpoint(bus, cInRemoteAccessViewHistory),
      mUser(user),
      mInquiry(inquiry),
      mDropHandler(new DropEventHandler(&repository, inquiry, user))
{
  setup();
}

InRemoteAccessView::~InRemoteAccessView() { destroy(); }

void InRemoteAccessView::destroy()
{
  disconnect_all();
  unhookCallbackToLoggedOnUser();
  delete mUi;
  mUi = nullptr;
  mRemoteViewer.reset();
}

void InRemoteAccessView::setup()
{
  mCloseHelper = SmartPtr<CloseClientHelper>(
      new CloseClientHelper(this, *objects(), *services(), *eventBus(), mUser, mInquiry));
  setupUi();
  setupAndConnectChatView();
  setupHistoryView();
  bindDM();
}

void InRemoteAccessView::setupUi()
{
  mUi = new Ui_InRemoteAccessView;
  mUi->setupUi(this);
  setAcceptDrops(true);
  mUi->widgetStateView->setup(*objects(), *eventBus(), mUser, mInquiry);
  setupFontSizes();
  for (QPushButton* tab : {static_cast<QPushButton*>(mUi->pushButtonChat), mUi->pushButtonHistory,
                           static_cast<QPushButton*>(mUi->pushButtonChat_2), mUi->pushButtonHistory_2})
    tab->setAttribute(Qt::WA_LayoutUsesWidgetRect);
  mUi->pushButtonChat->setPixmapPath(":/shared/chat_notify_orange.png");
  mUi->pushButtonChat_2->setPixmapPath(":/shared/chat_notify_orange.png");
  mUi->line_2->hide();
  QObject::connect(mUi->pushButtonChat_2, SIGNAL(clicked()), this, SLOT(onToChat()));
  QObject::connect(mUi->pushButtonHistory, SIGNAL(clicked()), this, SLOT(onToHistory()));
  post2EventBus(application::AppEvent<application::ENTER_SHOW_CHAT>::create());
}

void InRemoteAccessView::setupFontSizes()
{
  QWidget* const widgets[] = {mUi->label_3,         mUi->labelSupporterName, mUi->labelPhone,
                              mUi->labelPhoneID,    mUi->labelTaxameter,     mUi->pushButtonChat,
                              mUi->pushButtonHistory, mUi->pushButtonChat_2, mUi->pushButtonHistory_2};
  for (QWidget* widget : widgets) tools::setPixelSizeTo(widget, 14);
}

void InRemoteAccessView::setupAndConnectChatView()
{
  mUi->chatView->bindDataForClientWithInput(*objects(), mInquiry, SmartPtr<application::dm::User>(mUser.get()));
  mUi->chatView->setVisible(true);
  QObject::connect(mUi->chatView, SIGNAL(amountChanged(int)), this, SLOT(reconnectAmountChanged(int)));
}

void InRemoteAccessView::setupHistoryView()
{
  mUi->historyView->bindDate(*objects(), mInquiry, SmartPtr<application::dm::User>(mUser.get()));
  mUi->historyView->setVisible(true);
}

void InRemoteAccessView::bindDM()
{
  if (!mInquiry) return;
  if (mInquiry->supporterChangedEvent().connect(this, &InRemoteAccessView::updateStateInformation, getThreadInfo()))
    updateStateInformation(mInquiry->assignedSupporter());
  bindCompanyAccountToView();
  hookCallbackToLoggedOnUser();
  if (mInquiry->sessionChangedEvent().connect(this, &InRemoteAccessView::onUpdateViewsOnSessionChanged,
                                              getThreadInfo()))
    onUpdateViewsOnSessionChanged(mInquiry->assignedSession());
  mInquiry->onChangesNotify(this, &InRemoteAccessView::onInquiryChanged);
}

void InRemoteAccessView::onInquiryChanged() {}

// ---- supporter ------------------------------------------------------------------

void InRemoteAccessView::updateStateInformation(const SmartPtr<application::dm::Supporter>& supporter)
{
  updateCurrentSupporterForLifeSignCheck(supporter);
  ::service::ServiceRepository* registry = services();
  const QUrl defaultPicture = tools::createLinkForDefaultSupporterImage("70");
  if (supporter && mInquiry && mInquiry->isAssignedSupporter(supporter)) {
    const std::string key = (supporter->supporterRole() & cLocalAdministratorRole) != 0
                                ? Label_w_Gravatar::createAvatarObjectID(supporter->companyAccountNameIdentity().name(),
                                                                         supporter->email())
                                : supporter->email();
    mUi->labelSupporterGravatar->setEmailAddress(key, registry ? getS3BucketUrl(*registry) : QString(), registry,
                                                 defaultPicture);
    tools::setText(mUi->labelSupporterName, supporter->displayName());
    const std::string phone = supporter->phone();
    tools::setText(mUi->labelPhone, phone);
    mUi->labelPhone->setVisible(!phone.empty());
    mUi->labelPhoneID->setVisible(!phone.empty());
    return;
  }
  mUi->labelSupporterGravatar->setEmailAddress(std::string(), QString(), registry, defaultPicture);
  mUi->labelSupporterName->setText(QString());
  mUi->labelPhone->setText(QString());
  mUi->labelPhone->hide();
  mUi->labelPhoneID->hide();
}

void InRemoteAccessView::updateCurrentSupporterForLifeSignCheck(const SmartPtr<application::dm::Supporter>& supporter)
{
  if (supporter && supporter != mLifeSignSupporter) mLifeSignSupporter = supporter;
  if (!mLifeSignSupporter) return;
  if (application::dm::User::mainLifeSignEquals(mLifeSignSupporter->lifeSign(), cLifeSignDisconnected)) {
    post2EventBus(application::AppEvent<application::ENTER_SHOW_SUPPORTER_DISCONNECT>::create());
    setDisconnectedLook(true);
    return;
  }
  if (mInquiry && mInquiry->isWithActiveRemoteAccess())
    post2EventBus(application::AppEvent<application::ENTER_SHOW_IN_REMOTE_ACCESS>::create());
  else
    post2EventBus(application::AppEvent<application::ENTER_SHOW_CHAT>::create());
  setDisconnectedLook(false);
}

void InRemoteAccessView::setDisconnectedLook(bool disconnected)
{
  // The state strip stays enabled and undimmed: a control that still runs
  // must remain stoppable while the supporter's connection is lost.
  for (QWidget* part : {static_cast<QWidget*>(mUi->frameSupporter), static_cast<QWidget*>(mUi->stackedWidgetChatAndHistory)}) {
    part->setEnabled(!disconnected);
    if (disconnected) {
      auto* effect = new QGraphicsOpacityEffect(part);
      effect->setOpacity(0.6);
      part->setGraphicsEffect(effect);
    } else {
      part->setGraphicsEffect(nullptr);
    }
  }
}

// ---- company account --------------------------------------------------------

template <class T>
boost::function<void(hx::ErrorID)> InRemoteAccessView::failedLookup(SmartPtr<T>* slot, void (InRemoteAccessView::*handler)())
{
  // A failed look-up empties the member and still refreshes what depends on
  // it, also when it was empty already.
  const QPointer<InRemoteAccessView> self(this);
  return [self, slot, handler](hx::ErrorID) {
    if (!self) return;
    if (*slot)
      exchangeAndSubscribeDO(SmartPtr<T>(), slot, self.data(), handler);
    else
      (self.data()->*handler)();
  };
}

void InRemoteAccessView::bindCompanyAccountToView()
{
  objects()->findCompanyAccountFromCompanyAccountNameIdentity(
      mInquiry->companyNameIdentity(),
      [found = bindExchangeAndSubscribeDO(&mCompanyAccount, this, &InRemoteAccessView::onCompanyAccountChanged)](
          const SmartPtr<application::dm::DomainObject>& object) {
        found(SmartPtr<application::dm::CompanyAccount>(dynamic_cast<application::dm::CompanyAccount*>(object.get())));
      },
      failedLookup(&mCompanyAccount, &InRemoteAccessView::onCompanyAccountChanged));
}

void InRemoteAccessView::onCompanyAccountChanged()
{
  updateStateInformation(mInquiry ? mInquiry->assignedSupporter() : SmartPtr<application::dm::Supporter>());
  udpateChatAndHistoryView();
}

void InRemoteAccessView::udpateChatAndHistoryView()
{
  mUi->stackedWidgetChatAndHistory->setCurrentIndex(0);
  post2EventBus(application::AppEvent<application::CHANGE_WINDOW_SIZE_TO_BIGGEST>::create());
}

// ---- session ------------------------------------------------------------------

void InRemoteAccessView::onUpdateViewsOnSessionChanged(const SmartPtr<application::dm::Session>& session)
{
  if (session) {
    post2EventBus(application::AppEvent<application::ENTER_SHOW_IN_REMOTE_ACCESS>::create());
    mUi->widgetStateView->show();
  } else if (mInquiry && mInquiry->hasAssignedSupporter()) {
    post2EventBus(application::AppEvent<application::ENTER_SHOW_CHAT>::create());
    mUi->widgetStateView->hide();
  }
  bindTaxameterToView();
  if (mRemoteViewer) updateRemoteViewerVisibility();
  bindCurrentResourceToViewer(session);
  createRemoteViewer(session);
}

void InRemoteAccessView::bindTaxameterToView()
{
  if (!mInquiry || !mInquiry->isWithActiveRemoteAccess()) {
    exchangeAndSubscribeDO(SmartPtr<application::dm::Taxameter>(), &mTaxameter, this,
                           &InRemoteAccessView::updateTaxameterView);
    return;
  }
  const SmartPtr<application::dm::SessionImpl> session(
      dynamic_cast<application::dm::SessionImpl*>(mInquiry->assignedSession().get()));
  const std::string identity = session ? session->taxameterIdentity() : std::string();
  const auto found = bindExchangeAndSubscribeDO(&mTaxameter, this, &InRemoteAccessView::updateTaxameterView);
  objects()->findDistributed(
      identity,
      [found](const SmartPtr<application::dm::DomainObject>& object) {
        found(SmartPtr<application::dm::Taxameter>(dynamic_cast<application::dm::Taxameter*>(object.get())));
      },
      failedLookup(&mTaxameter, &InRemoteAccessView::updateTaxameterView));
}

void InRemoteAccessView::updateTaxameterView()
{
  if (!mUi) return;
  const std::int64_t seconds = mTaxameter ? mTaxameter->elapsedSeconds() : 0;
  if (mInquiry && mInquiry->isWithActiveRemoteAccess() && mTaxameter && seconds != 0) {
    mUi->labelTaxameter->setText(
        tr("Dauer") + ": " +
        QString::fromStdString(application::dm::DateTime::formatElapsedSeconds(static_cast<unsigned>(seconds))));
    mUi->labelTaxameter->setMinimumSize(105, 0);
    mUi->line_2->show();
    return;
  }
  mUi->labelTaxameter->clear();
  mUi->labelTaxameter->setMinimumSize(0, 0);
  mUi->line_2->hide();
}

// ---- remote viewer ------------------------------------------------------------

void InRemoteAccessView::bindCurrentResourceToViewer(const SmartPtr<application::dm::Session>& session)
{
  if (!mRemoteAccess && session) {
    const SmartPtr<application::dm::RemoteAccess> access = objects()->createLocalSingleton<application::dm::RemoteAccess>(
        mInquiry->assignedSession(), SmartPtr<application::dm::User>(mUser.get()));
    exchangeAndSubscribeDO(access, &mRemoteAccess, this, &InRemoteAccessView::onCurrentResource);
  } else if (mRemoteAccess && !session) {
    exchangeAndSubscribeDO(SmartPtr<application::dm::RemoteAccess>(), &mRemoteAccess, this,
                           &InRemoteAccessView::onCurrentResource);
  }
}

void InRemoteAccessView::createRemoteViewer(const SmartPtr<application::dm::Session>& session)
{
  if (!mRemoteViewer && session)
    mRemoteViewer = boost::shared_ptr<ClientRemoteViewer>(new ClientRemoteViewer(objects(), mInquiry, mUser, mRemoteAccess));
  else if (mRemoteViewer && !session)
    mRemoteViewer.reset();
}

void InRemoteAccessView::onCurrentResource() { updateRemoteViewerVisibility(); }

void InRemoteAccessView::updateRemoteViewerVisibility()
{
  if (!mRemoteViewer) return;
  if (mInquiry && mInquiry->isWithActiveRemoteAccess() && QWidget::isVisible() && mRemoteAccess &&
      mRemoteAccess->presenterIsAvailable() && !mRemoteAccess->iAmShower())
    mRemoteViewer->showMainWindow();
  else
    mRemoteViewer->hideMainWindow();
}

// ---- frame, chat, close, drop ------------------------------------------------

void InRemoteAccessView::show()
{
  QWidget::show();
  updateRemoteViewerVisibility();
}

bool InRemoteAccessView::hide()
{
  const bool wasVisible = QWidget::isVisible();
  QWidget::hide();
  updateRemoteViewerVisibility();
  return wasVisible;
}

bool InRemoteAccessView::isVisible() const { return QWidget::isVisible(); }

void InRemoteAccessView::reconnectAmountChanged(int anz)
{
  mUi->pushButtonChat->setChatCount(anz);
  mUi->pushButtonChat_2->setChatCount(anz);
  post2EventBus(application::AppEvent<application::CHAT_GLOBAL_AMOUT_CHANGE, int>::create(anz));
}

void InRemoteAccessView::onToChat() { mUi->stackedWidgetChatAndHistory->setCurrentIndex(0); }

void InRemoteAccessView::onToHistory() { mUi->stackedWidgetChatAndHistory->setCurrentIndex(1); }

void InRemoteAccessView::closeEvent(QCloseEvent* event)
{
  event->ignore();
  if (event->spontaneous())
    post2EventBus(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
  else if (mCloseHelper)
    mCloseHelper->startClosing();
}

void InRemoteAccessView::dragEnterEvent(QDragEnterEvent* event) { mDropHandler->dragEnterEvent(event); }

void InRemoteAccessView::dropEvent(QDropEvent* event) { mDropHandler->dropEvent(event); }

// ---- installation requests ----------------------------------------------------

void InRemoteAccessView::hookCallbackToLoggedOnUser()
{
  if (!mUser) return;
  InRemoteAccessView* self = this;
  mUser->hookAskForAllowInstall(application::dm::onOwnThread<const application::dm::LoggedOnUser::AnswerCallback&>(
      this, [self](const application::dm::LoggedOnUser::AnswerCallback& answer) {
        self->askForAllowInstallRemoteHostEvent([answer](std::int32_t value) {
          if (answer) answer(static_cast<application::dm::User::UserAnswer>(value));
        });
      }));
  mUser->hookStartDownloadAndInstallRH(
      application::dm::onOwnThread<const application::dm::CompanyAccountNameIdentity&,
                                   const application::dm::User::Result&, const application::dm::User::Failure&>(
          this, [self](const application::dm::CompanyAccountNameIdentity& company,
                       const application::dm::User::Result& result, const application::dm::User::Failure& error) {
            self->startDownloadAndInstallRH(company, result, error);
          }));
  mUser->hookToolDeployProgress([self](const std::string& name, const boost::function<void()>& cancel) {
    return self->createProgressCallback(name, cancel);
  });
}

void InRemoteAccessView::unhookCallbackToLoggedOnUser()
{
  if (!mUser) return;
  mUser->unhookAskForAllowInstall();
  mUser->unhookStartDownloadAndInstallRH();
  mUser->unhookToolDeployProgress();
}

QString InRemoteAccessView::labelForQuestionBySupporter() const
{
  if (mInquiry && mInquiry->hasAssignedSupporter())
    if (const SmartPtr<application::dm::Supporter> supporter = mInquiry->assignedSupporter()) {
      const QString email = QString::fromStdString(supporter->email());
      if (tools::isEmailAddress(email)) return email;
    }
  return NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelQuestion);
}

QString InRemoteAccessView::supporterName() const
{
  if (mInquiry && mInquiry->hasAssignedSupporter())
    if (const SmartPtr<application::dm::Supporter> supporter = mInquiry->assignedSupporter()) {
      std::string name;
      std::makeStringXMLConform(name, supporter->displayName());
      if (!name.empty()) return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
  return tr("Ihr Supporter:");
}

void InRemoteAccessView::askForAllowInstallRemoteHostEvent(const boost::function<void(std::int32_t)>& answer)
{
  ::service::ServiceRepository* registry = services();
  QString text = tr("%1 möchte auf diesem Rechner einen Daroza-Vevo installieren. Während der Installation kommt es "
                    "zu einer kurzzeitigen notwendigen Unterbrechung der norvale Fernwartung.");
  text.replace("%1", supporterName());
  NRVbasicDialog::showYesNoDialog(
      this, tr("Installation des Daroza-Vevo"), labelForQuestionBySupporter(), text,
      [answer] { answer(application::dm::User::AnswerAgreed); },
      [answer] { answer(application::dm::User::AnswerRefused); }, registry,
      registry ? getS3BucketUrl(*registry) : QString());
}

void InRemoteAccessView::startDownloadAndInstallRH(const application::dm::CompanyAccountNameIdentity& company,
                                                   const boost::function<void(const std::string&)>& result,
                                                   const boost::function<void(hx::ErrorID)>& error)
{
  const std::string name = company.name();
  if (!isCompanyId(name)) {
    if (error) error(hx::hx_WrongParameter);
    return;
  }
  const std::string arguments = "/CompanyAccountId=F" + name + " /InSessionInstall ";
  mInstallProgress = DownloadAndInstallRH::create();
  const boost::weak_ptr<DownloadAndInstallRH> progress = mInstallProgress;
  const application::dm::InstallRemoteHostService::Progress onProgress = [progress](int percent) {
    if (const boost::shared_ptr<DownloadAndInstallRH> shown = progress.lock()) shown->newValue(percent);
  };
  const SmartPtr<application::dm::InstallRemoteHostService> service =
      objects()->createLocalSingleton<application::dm::InstallRemoteHostService>(onProgress, arguments);
  if (!service) {
    mInstallProgress->stop();
    if (error) error(hx::sl_WrongState);
    return;
  }
  service->setStopProgressCallback([progress] {
    if (const boost::shared_ptr<DownloadAndInstallRH> shown = progress.lock()) shown->stop();
  });
  service->start(result, error);
  InRemoteAccessView* self = this;
  mInstallProgress->show([self, service] { self->cancelDownload(service); });
}

void InRemoteAccessView::cancelDownload(const SmartPtr<application::dm::InstallRemoteHostService>& service)
{
  if (service) service->cancelDownload();
}

InRemoteAccessView::ProgressCallback InRemoteAccessView::createProgressCallback(const std::string& toolName,
                                                                                const boost::function<void()>& cancel)
{
  const QString name = QString::fromUtf8(toolName.data(), static_cast<qsizetype>(toolName.size()));
  QString text = tr("%0 wird vorbereitet");
  text.replace("%0", name);
  const QPointer<NRVbasicDialog> dialog = NRVbasicDialog::progressCreate(
      this, name, NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelInfo), text, cancel, 100);
  InRemoteAccessView* self = this;
  return application::dm::onOwnThread<std::int64_t, std::int64_t>(
      this, [self, dialog](std::int64_t done, std::int64_t total) {
        // A report after the dialog has gone reaches nothing.
        if (dialog) self->onToolPreparationProgress(done, total, dialog.data());
      });
}

void InRemoteAccessView::onToolPreparationProgress(long long done, long long total, NRVbasicDialog* dialog)
{
  if (dialog == nullptr) return;
  dialog->show();
  if (total == 0) return;
  // A tool's sizes come from outside: a done count beyond the total (or
  // below 0) must not turn into an integer the cut cannot represent.
  const float percent = std::clamp(static_cast<float>(static_cast<double>(done) * (100.0 / static_cast<double>(total))),
                                   0.0f, 100.0f);
  NRVbasicDialog::progressSet(dialog, static_cast<int>(percent));
}
