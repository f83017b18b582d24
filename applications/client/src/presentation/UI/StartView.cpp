#include "presentation/UI/StartView.h"

#include "ui_StartView.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/Configuration.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/log/LogEvent.h"
#include "domainmodel/log/LogEventService.h"
#include "domainmodel/log/LogID.h"
#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/product/ProductVersion.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/values/SessionIdDeEncoderPolicy.h"
#include "log/FullLog.h"
#include "presentation/applet/AppEvent.h"
#include "service/DO_Repository.h"
#include "threading/Post.h"
#pragma pop_macro("emit")

#include "presentation/UI/AGBs.h"
#include "presentation/UI/GetVerifiedPasswordFromUser.h"
#include "presentation/UI/StartViewModel.h"

#include "UiTools/SessionIds.h"
#include "UiTools/StyleSheets.h"
#include "UiTools/TextSnippets.h"
#include "UiTools/WidgetText.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTimer>

namespace {

constexpr unsigned cStartViewHistory = 20;
constexpr int cCompactHeight = 336;
constexpr int cSenderDataHeight = 440;
const char* const cCheckMark = ":/client/check_green.png";
// The view's white background, by its object name so that the pages and
// fields inside keep their own.
const char* const cViewSheet = "#StartView { background-color: rgb(255,255,255); }";

using CompanyEvent = application::AppEvent<application::CURRENT_COMPANY_ACCOUNT, SmartPtr<application::dm::CompanyAccount>>;
using ConnectToEvent = application::AppEvent<application::CONNECT_TO_EVENT, std::string>;
using SwitchGenerationEvent =
    application::AppEvent<application::SWITCH_PRODUCT_GENERATION, application::dm::SessionNameIdentity>;

template <application::AppEventName N>
boost::shared_ptr<application::AbstractAppEvent> plain()
{
  return application::AppEvent<N>::create();
}

// The patterns accept what a customer may type: a leading capital letter,
// blanks and digits, at most 12 (session) or 14 (company) characters.
// Unicode properties let \s match every blank the field may get.
QValidator* validatorFor(const char* pattern, QObject* parent)
{
  const QRegularExpression expression(QRegularExpression::anchoredPattern(QString::fromLatin1(pattern)),
                                      QRegularExpression::UseUnicodePropertiesOption);
  return new QRegularExpressionValidator(expression, parent);
}

QString termsLinkText(const char* sentence, const SmartPtr<application::dm::CompanyAccount>& company)
{
  const QString link = tools::link("Open_AGBs", StartView::tr("Support-Bedingungen"), "#ffaa00");
  // The company's name is the company's own text, not markup; both fields
  // are filled in one step so that a "%2" in the name stays as it is.
  return StartView::tr(sentence).arg(link, QString::fromUtf8(company->name().c_str()).toHtmlEscaped());
}

}  // namespace

int StartView::retryEnterMilliseconds = 250;

StartView::StartView(application::service::DO_Repository& repository, application::EventBus& bus,
                     hx::commandLineInterface*)
    : QWidget(nullptr),
      application::DM_AccessTools(&repository),
      application::EventBusEndpoint(bus, cStartViewHistory),
      mConfiguration(repository.instance<application::dm::Configuration>()),
      mLocalComputer(repository.instance<application::dm::LocalComputer>()),
      mDesiredConnection(repository.instance<application::dm::DesiredConnection>()),
      mModel(std::make_unique<ViewModel>(repository))
{
  setupForm();
  onShowStartRemoteSupport();
  presetConnectionIds();
  bindDomainObjects();
  onChangedModel();
  setupFontSizes();
  QWidget* const laidOutByRect[] = {mUi->pushButtonRemoteSupport_2,     mUi->pushButtonSupportRequest_2,
                                    mUi->pushButtonSupportRequest,      mUi->pushButtonRemoteSupport,
                                    mUi->pushButtonStartRemoteSupport,  mUi->pushButtonRequestSupport,
                                    mUi->pushButtonCreateSupportRequest, mUi->pushButtonAbortSupportRequest};
  for (QWidget* widget : laidOutByRect) widget->setAttribute(Qt::WA_LayoutUsesWidgetRect);
  QObject::connect(mUi->labelAGBLinks, &QLabel::linkActivated, this, &StartView::onAGBLinkClicked);
  QObject::connect(mUi->labelCompanyAgbLink, &QLabel::linkActivated, this, &StartView::onCompanyAGBLinkClicked);
}

StartView::~StartView()
{
  disconnect_all();
  mModel->changeSignal().disconnect(this);
  if (mDesiredConnection) mDesiredConnection->changeSignal().disconnect(this);
  if (mLocalComputer) mLocalComputer->changeSignal().disconnect(this);
  if (const boost::shared_ptr<GetVerifiedPasswordFromUser> prompt = mPasswordPrompt.lock()) prompt->resetInstance();
  if (mEnterRetry) mEnterRetry->stop();
  mUi.reset();
  mAGBs.reset();
  mModel.reset();
  mConfiguration.reset();
  mLocalComputer.reset();
  mDesiredConnection.reset();
}

void StartView::setupForm()
{
  // The view's own rule and the context-menu style are set before the form
  // is built: with the style sheet engine, a sheet set on a view that
  // already has widgets polishes every one of them once more, and the
  // menu rules change no widget of the form, only the menus opened inside.
  setStyleSheet(QString::fromLatin1(cViewSheet) + QString::fromStdString(tools::getContextMenuStyle()));
  mUi = std::make_unique<Ui_StartView>();
  mUi->setupUi(this);
  resetCaseInput();
  QScrollBar* bar = mUi->textEditSupportRequest->verticalScrollBar();
  bar->setObjectName("inputBoxVerticalScrollBar");
  tools::setStylesheetForScrollbarInTextInput(bar, "inputBoxVerticalScrollBar");
  mUi->lineEditRemoteSupportId->setValidator(validatorFor("(^S|\\s|[0-9]){12}", this));
  mUi->lineEditCompanyId->setValidator(validatorFor("(^F|\\s|[0-9]){14}", this));
  mUi->lineEditRemoteSupportId->installEventFilter(this);
  mUi->lineEditCompanyId->installEventFilter(this);

  QObject::connect(mUi->pushButtonSupportRequest_2, &QPushButton::released, this, &StartView::onShowRequestSupport);
  QObject::connect(mUi->pushButtonRemoteSupport, &QPushButton::released, this, &StartView::onShowStartRemoteSupport);
  QObject::connect(mUi->lineEditRemoteSupportId, &QLineEdit::textEdited, this, &StartView::onChangedSessionNumber);
  QObject::connect(mUi->lineEditRemoteSupportId, &QLineEdit::returnPressed, mUi->pushButtonStartRemoteSupport,
                   &QPushButton::click);
  QObject::connect(mUi->pushButtonStartRemoteSupport, &QPushButton::clicked, this, &StartView::onTryEnterSession);
  QObject::connect(mUi->lineEditCompanyId, &QLineEdit::textEdited, this, &StartView::onChangedCompanyId);
  QObject::connect(mUi->lineEditCompanyId, &QLineEdit::returnPressed, mUi->pushButtonRequestSupport,
                   &QPushButton::click);
  QObject::connect(mUi->pushButtonRequestSupport, &QPushButton::clicked, this, &StartView::onTryRequestSupport);
  QObject::connect(mUi->pushButtonCreateSupportRequest, &QPushButton::clicked, this,
                   &StartView::onTryCreateSupportRequest);
  QObject::connect(mUi->pushButtonAbortSupportRequest, &QPushButton::clicked, this, &StartView::onAbortSupportRequest);
}

void StartView::setupFontSizes()
{
  for (QWidget* widget : {static_cast<QWidget*>(mUi->lineEditRemoteSupportId), static_cast<QWidget*>(mUi->lineEditCompanyId)})
    tools::setPixelSizeTo(widget, 16);
  QWidget* const small[] = {mUi->labelClientCompanyHint, mUi->labelClientNameHint, mUi->labelClientPhoneHint,
                            mUi->label_16};
  for (QWidget* widget : small) tools::setPixelSizeTo(widget, 12);
  QWidget* const normal[] = {mUi->label_2,
                             mUi->pushButtonStartRemoteSupport,
                             mUi->pushButtonRemoteSupport_2,
                             mUi->pushButtonSupportRequest_2,
                             mUi->pushButtonSupportRequest,
                             mUi->pushButtonRemoteSupport,
                             mUi->label_15,
                             mUi->pushButtonRequestSupport,
                             mUi->label_23,
                             mUi->label_17,
                             mUi->label_19,
                             mUi->label_20,
                             mUi->lineEditClientCompany,
                             mUi->lineEditClientName,
                             mUi->lineEditClientPhone,
                             mUi->label_24,
                             mUi->textEditSupportRequest,
                             mUi->pushButtonCreateSupportRequest,
                             mUi->pushButtonAbortSupportRequest,
                             mUi->labelInputHint,
                             mUi->labelWrongSessionId,
                             mUi->labelAGBLinks,
                             mUi->labelRequestSupportHint,
                             mUi->labelCompanyAgbLink};
  for (QWidget* widget : normal) tools::setPixelSizeTo(widget, 14);
}

void StartView::presetConnectionIds()
{
  if (!mConfiguration) return;
  const std::string preferred = mConfiguration->getPreferedCompanyAccount();
  mUi->lineEditCompanyId->setText(tools::formatCompanyIDforUI(preferred));
  mModel->setCompanyName(preferred);
  post2EventBus(ConnectToEvent::create(mConfiguration->getDefaultConnectId()));
  // A stored connection ID is used once.
  mConfiguration->setDefaultConnectId(std::string());
}

void StartView::bindDomainObjects()
{
  const SmartPtr<hx::threading::ThreadInfo> here = hx::threading::currentThreadInfo();
  objects()->changedConnectionEvent().connect(this, &StartView::updateViewModel, here);
  mModel->onChangesNotify(this, &StartView::onChangedModel);
  if (mDesiredConnection) mDesiredConnection->onChangesNotify(this, &StartView::onChangedModel);
  if (mLocalComputer) mLocalComputer->onChangesNotify(this, &StartView::onChangedModel);
}

void StartView::show() { QWidget::show(); }

bool StartView::hide()
{
  const bool wasVisible = QWidget::isVisible();
  QWidget::hide();
  return wasVisible;
}

bool StartView::isVisible() const { return QWidget::isVisible(); }

void StartView::activate() { activateWindow(); }

void StartView::updateViewModel() { mModel->updateViewModel(); }

void StartView::tryPresetConnectionID(const std::string& id)
{
  if (id.empty()) return;
  std::string copy = id;
  if (tools::extractRawCompanyID(&copy)) {
    tools::setText(mUi->lineEditCompanyId, id);
    mModel->setCompanyName(id);
  } else {
    tools::setText(mUi->lineEditRemoteSupportId, id);
    mModel->setSessionName(id);
  }
  onShowStartRemoteSupport();
}

void StartView::onEventBus(const boost::shared_ptr<QEvent>& event)
{
  if (!event || event->type() != static_cast<QEvent::Type>(application::CONNECT_TO_EVENT)) return;
  if (const auto* connectTo = dynamic_cast<const ConnectToEvent*>(event.get())) tryPresetConnectionID(connectTo->value1);
}

void StartView::onShowStartRemoteSupport()
{
  mUi->stackedWidget->setCurrentIndex(0);
  mUi->lineEditRemoteSupportId->setFocus(Qt::OtherFocusReason);
  QLineEdit* field = mUi->lineEditRemoteSupportId;
  QTimer::singleShot(0, field, [field] { field->setFocus(); });
  post2EventBus(plain<application::ENTER_SHOW_START_REMOTE_SUPPORT>());
  post2EventBus(CompanyEvent::create(SmartPtr<application::dm::CompanyAccount>()));
}

void StartView::onChangedSessionNumber(const QString& text) { mModel->setSessionName(text.toUtf8().toStdString()); }

void StartView::onChangedCompanyId(const QString& text) { mModel->setCompanyName(text.toUtf8().toStdString()); }

void StartView::onChangedModel()
{
  if (!mUi) return;
  updateStartButton();
  updateSessionInput();
  mUi->pushButtonRequestSupport->setEnabled(mModel->hasRequestedCompany());
  updateCreateSupportRequestInput();
  tryAutomaticEntry();
  updateTermsLinks();
}

bool StartView::sessionNumberIsInvalid() const
{
  const application::dm::SessionNameIdentity& name = mModel->getSessionName();
  if (name.name().size() > 8) return true;
  return ViewModel::sessionIdHasValidFormat(name) && mDesiredConnection &&
         mDesiredConnection->getCurrentConnectionState() == application::dm::ONLINE &&
         mModel->sessionIdState == ViewModel::SESSION_ID_INVALID;
}

void StartView::updateStartButton()
{
  if (mModel->hasOpenInquiry()) {
    mUi->pushButtonStartRemoteSupport->setEnabled(true);
    tools::clearText(mUi->labelWrongSessionId);
    return;
  }
  mUi->pushButtonStartRemoteSupport->setEnabled(false);
  if (sessionNumberIsInvalid())
    mUi->labelWrongSessionId->setText(tr("Die von Ihnen eingegebene Fernwartungs-ID ist ungültig."));
  else
    tools::clearText(mUi->labelWrongSessionId);
}

void StartView::updateSessionInput()
{
  if (mModel->hasOpenInquiry()) {
    tools::setBorderColorByPalette(mUi->lineEditRemoteSupportId, QColor("#a1cf00"));
    mUi->labelRAIDCorrect->setPixmap(QPixmap(cCheckMark));
    return;
  }
  tools::setBorderColorByPalette(mUi->lineEditRemoteSupportId,
                                 QColor(sessionNumberIsInvalid() ? "#c92f06" : "#f0aa00"));
  mUi->labelRAIDCorrect->setPixmap(QPixmap());
}

void StartView::tryAutomaticEntry()
{
  // Once per view: every later refresh (each change of the inquiry, the
  // wish or the computer) would join again and log the events again.
  if (mAutoEntered || !mModel->hasOpenInquiry() || !mConfiguration) return;
  if (!mConfiguration->useAutoConnectFor(mModel->getSessionName().name())) return;
  mAutoEntered = true;
  onTryEnterSession();
}

void StartView::updateTermsLinks()
{
  const SmartPtr<application::dm::CompanyAccount>& contacted = mModel->getContactedCompany();
  if (contacted && contacted->AGBsAreActive()) {
    mUi->labelInputHint->hide();
    mUi->labelWrongSessionId->hide();
    mUi->labelAGBLinks->setText(termsLinkText("Klicken Sie auf 'Starten' und akzeptieren Sie somit die %1 von %2.", contacted));
  } else {
    tools::clearText(mUi->labelAGBLinks);
    mUi->labelInputHint->show();
    mUi->labelWrongSessionId->show();
  }
  const SmartPtr<application::dm::CompanyAccount>& requested = mModel->getRequestedCompany();
  if (requested && requested->AGBsAreActive()) {
    mUi->labelRequestSupportHint->hide();
    mUi->labelCompanyAgbLink->setText(
        termsLinkText("Klicken Sie auf 'Erstellen' und akzeptieren Sie somit die %1 von %2.", requested));
  } else {
    tools::clearText(mUi->labelCompanyAgbLink);
    mUi->labelRequestSupportHint->show();
  }
}

void StartView::onAGBLinkClicked(const QString&)
{
  mAGBs = AGBs::createViewWidgetForCompanyAGBs(this, mModel->getContactedCompany());
  if (mAGBs) mAGBs->show();
}

void StartView::onCompanyAGBLinkClicked(const QString&)
{
  mAGBs = AGBs::createViewWidgetForCompanyAGBs(this, mModel->getRequestedCompany());
  if (mAGBs) mAGBs->show();
}

void StartView::onTryEnterSession()
{
  const application::dm::SessionNameIdentity& name = mModel->getSessionName();
  const SmartPtr<application::dm::ProductVersion> version = objects()->instanceOfProductVersion();
  const unsigned major = application::dm::SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(name.name());
  if (!version || static_cast<int>(major) != version->majorVersion()) {
    post2EventBus(SwitchGenerationEvent::create(name));
    return;
  }
  if (!mModel->getInquiry()) return;
  if (!mModel->getContactedCompany()) {
    scheduleEnterRetry();
    return;
  }
  if (!mModel->getInquiry()->password().empty()) {
    askForSessionPassword();
    return;
  }
  openInquiryOfSession();
}

void StartView::scheduleEnterRetry()
{
  // The company's look-up runs beside the inquiry's; a failed one will not
  // bring it, so waiting longer is pointless.
  if (mModel->contactedCompanyLookupFailed()) {
    HX_LOG(hx::LogWarning) << "StartView: the company of the session's inquiry was not found, not entering";
    return;
  }
  if (!mEnterRetry) {
    mEnterRetry = new QTimer(this);
    mEnterRetry->setSingleShot(true);
    QObject::connect(mEnterRetry, &QTimer::timeout, this, &StartView::onTryEnterSession);
  }
  mEnterRetry->start(retryEnterMilliseconds);
}

void StartView::askForSessionPassword()
{
  if (mPasswordPrompt.lock()) return;
  // The clear password is what the store holds and the peers check; only
  // the prompt's verifier keeps a copy, while it is open.
  const std::string expected = mModel->getInquiry()->password();
  QPointer<StartView> self(this);
  mPasswordPrompt = GetVerifiedPasswordFromUser::createAndShow(
      this, tr("Passwortabfrage"), tr("Diese Fernwartung ist durch ein Passwort gesichert."), QString(),
      tools::color(0xff0000, tr("Das Passwort für diese Fernwartung ist falsch, bitte geben Sie das richtige ein.")),
      [expected](const std::string& entered) { return entered == expected; },
      [self](bool) {
        if (self) self->openInquiryOfSession();
      });
}

void StartView::openInquiryOfSession()
{
  const SmartPtr<application::dm::Inquiry> inquiry = mModel->getInquiry();
  if (!inquiry || !mLocalComputer) return;
  const SmartPtr<application::dm::LoggedOnUser> user = mLocalComputer->loggedOnUserPtr();
  inquiry->attendVeryFirstTime(SmartPtr<application::dm::User>(user.get()), application::dm::Inquiry::Done(),
                               application::dm::Inquiry::Failure());
  const SmartPtr<application::dm::LogEventService> log = objects()->instance<application::dm::LogEventService>();
  if (!log) return;
  const std::vector<std::string> who{user ? user->displayName() : std::string()};
  log->mLogEvent(application::dm::LogEvent(application::dm::LOG_SESSION_PARTICIPANT_ADDED, who));
  const SmartPtr<application::dm::CompanyAccount>& company = mModel->getContactedCompany();
  if (company && company->AGBsAreActive())
    log->mLogEvent(application::dm::LogEvent(application::dm::LOG_SESSION_PARTICIPANT_ACCEPTED_AGB, who));
}

bool StartView::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (watched == mUi->lineEditRemoteSupportId && mUi->stackedWidget->currentIndex() == 0) {
        mUi->pushButtonStartRemoteSupport->click();
        return true;
      }
      if (watched == mUi->lineEditCompanyId && mUi->stackedWidget->currentIndex() == 1 &&
          mUi->stackedWidget_2->currentIndex() == 0) {
        mUi->pushButtonRequestSupport->click();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void StartView::closeEvent(QCloseEvent* event)
{
  event->ignore();
  post2EventBus(plain<application::CLOSE_VIEW_EVENT>());
}

QSize StartView::sizeHint() const
{
  const bool senderData = mUi && mUi->stackedWidget->currentIndex() == 1 && mUi->stackedWidget_2->currentIndex() == 1;
  return QSize(QWidget::sizeHint().width(), senderData ? cSenderDataHeight : cCompactHeight);
}

QSize StartView::minimumSizeHint() const { return sizeHint(); }

// The support-request tab.

void StartView::onShowRequestSupport()
{
  mUi->stackedWidget->setCurrentIndex(1);
  if (mUi->stackedWidget_2->currentIndex() != 0)
    showRequestSupport_CaseInput();
  else
    showRequestSupport_CompanyIdInput();
}

void StartView::showRequestSupport_CompanyIdInput()
{
  mUi->stackedWidget_2->setCurrentIndex(0);
  mUi->lineEditCompanyId->setFocus(Qt::OtherFocusReason);
  post2EventBus(plain<application::ENTER_SHOW_START_REQUEST_SUPPORT>());
  post2EventBus(CompanyEvent::create(SmartPtr<application::dm::CompanyAccount>()));
}

void StartView::showRequestSupport_CaseInput()
{
  mUi->stackedWidget_2->setCurrentIndex(1);
  mUi->lineEditClientCompany->setFocus(Qt::OtherFocusReason);
  post2EventBus(plain<application::CHANGE_WINDOW_SIZE_TO_BIGGEST>());
  post2EventBus(plain<application::ENTER_SHOW_INPUT_SUPPORT_REQUEST>());
  post2EventBus(CompanyEvent::create(mModel->getRequestedCompany()));
}

void StartView::updateCreateSupportRequestInput()
{
  const bool found = mModel->hasRequestedCompany();
  mUi->labelCIDCorrect->setPixmap(found ? QPixmap(cCheckMark) : QPixmap());
  tools::setBorderColorByPalette(mUi->lineEditCompanyId, QColor(found ? "#a1cf00" : "#f0aa00"));
}

void StartView::onTryRequestSupport()
{
  if (!mUi->pushButtonRequestSupport->isEnabled() || !mModel->hasRequestedCompany()) return;
  if (mConfiguration) mConfiguration->setPreferedCompanyAccount(mModel->getCompanyName().name());
  showRequestSupport_CaseInput();
}

void StartView::resetCaseInput()
{
  for (QLabel* hint : {mUi->labelClientCompanyHint, mUi->labelClientNameHint, mUi->labelClientPhoneHint}) hint->hide();
  for (QLineEdit* field : {mUi->lineEditClientCompany, mUi->lineEditClientName, mUi->lineEditClientPhone}) {
    tools::setBorderColorByPalette(field, QColor("#c7c7c4"));
    tools::clearText(field);
  }
  mUi->textEditSupportRequest->clear();
}

void StartView::onAbortSupportRequest()
{
  resetCaseInput();
  showRequestSupport_CompanyIdInput();
}

bool StartView::isSupportRequestDataValid()
{
  const std::pair<QLineEdit*, QLabel*> pairs[] = {{mUi->lineEditClientCompany, mUi->labelClientCompanyHint},
                                                  {mUi->lineEditClientName, mUi->labelClientNameHint},
                                                  {mUi->lineEditClientPhone, mUi->labelClientPhoneHint}};
  bool valid = true;
  for (const auto& [field, hint] : pairs) {
    // Not trimmed: blanks count as content.
    const bool empty = tools::getText(field).empty();
    hint->setVisible(empty);
    tools::setBorderColorByPalette(field, QColor(empty ? "#c92f06" : "#c7c7c4"));
    valid = valid && !empty;
  }
  return valid;
}

void StartView::onTryCreateSupportRequest()
{
  if (isSupportRequestDataValid()) createInquiry();
}

void StartView::createInquiry()
{
  mUi->pushButtonCreateSupportRequest->setEnabled(false);
  mUi->pushButtonAbortSupportRequest->setEnabled(false);
  const std::string company = tools::getText(mUi->lineEditClientCompany);
  const std::string name = tools::getText(mUi->lineEditClientName);
  const std::string phone = tools::getText(mUi->lineEditClientPhone);
  const std::string description = mUi->textEditSupportRequest->toPlainText().toUtf8().toStdString();
  const std::string title = tr("Support-Anfrage").toUtf8().toStdString();
  const SmartPtr<application::dm::LoggedOnUser> user =
      mLocalComputer ? mLocalComputer->loggedOnUserPtr() : SmartPtr<application::dm::LoggedOnUser>();
  QPointer<StartView> self(this);
  objects()->createInquiryByClient(
      mModel->getCompanyName(), user, company, name, phone, description, title,
      [self](const SmartPtr<application::dm::DomainObject>& inquiry) {
        if (self) self->onInquiryCreated(inquiry);
      },
      [self](hx::ErrorID error) {
        if (self) self->onInquiryCreationFailed(error);
      });
}

void StartView::onInquiryCreated(const SmartPtr<application::dm::DomainObject>&)
{
  // The factory lets the user attend the new inquiry; the state moves on
  // when the local computer's inquiry changes.
}

void StartView::onInquiryCreationFailed(hx::ErrorID error)
{
  HX_LOG(hx::LogWarning) << "StartView: the support request was not created: " << error;
  mUi->pushButtonCreateSupportRequest->setEnabled(true);
  mUi->pushButtonAbortSupportRequest->setEnabled(true);
}
