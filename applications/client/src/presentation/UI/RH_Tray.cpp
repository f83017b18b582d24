// The framework headers come before Qt's, whose "emit" macro would rewrite
// their names.
#include "applet/CloseClientHelper.h"
#include "delegate/ReceiverWatch.h"
#include "delegate/SignalForwarder.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/LocalComputerInquiry.h"
#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "log/FullLog.h"
#include "presentation/applet/AppEvent.h"
#include "remote_control/InputControlLCI.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"

#include "presentation/UI/RH_Tray.h"

#include "presentation/UI/About.h"
#include "presentation/UI/ApplicationMenu.h"
#include "presentation/UI/AskForConfirmation.h"
#include "presentation/UI/GetVerifiedPasswordFromUser.h"
#include "presentation/UI/NRVbasicDialog.h"
#include "presentation/UI/ProxyNeedsAuth.h"
#include "presentation/UI/ServiceRestart.h"
#include "presentation/UI/SettingsRH.h"

#include "UiTools/SessionIds.h"
#include "UiTools/TextSnippets.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <memory>

namespace {

constexpr const char* kRHTrayContext = "RH_Tray";

QString translatedRHTray(const char* text) { return QCoreApplication::translate(kRHTrayContext, text); }

const char* const kPictureAttention = ":/client/trayicon_16x16_achtung.png";

// A dialog's callback that reaches the tray only while it lives.
template <class F>
auto whileAlive(hx::delegate::CallBack* tray, F call)
{
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(tray, tray);
  return [watch, call](auto... arguments) {
    if (watch->isLive()) call(arguments...);
  };
}

}  // namespace

void RH_Tray::LastOnlineState::overtakeStateIfChanged(const application::dm::DesiredConnection& connection)
{
  const application::dm::CurrentOnlineState now = connection.getCurrentConnectionState();
  if (now == currentState) return;
  previousState = currentState;
  currentState = now;
  previousError = currentError;
  currentError = connection.lastError();
}

RH_Tray::RH_Tray(application::service::DO_Repository& repository, application::EventBus& bus)
    : application::DM_AccessTools(&repository),
      application::EventBusEndpoint(bus, cEventHistory),
      mInput(service::remote_control::InputControlLCI::getSingleton()),
      mFrame(kRHTrayContext)
{
  init();
}

RH_Tray::~RH_Tray()
{
  // The input control may have gone with the service layer already.
  if (service::remote_control::InputControlLCI* input = service::remote_control::InputControlLCI::getSingleton())
    input->mSystemKeyEvent.disconnect(this);
  disconnect_all();
  if (mComputer) mComputer->changeSignal().disconnect(this);
  if (mConnection) mConnection->changeSignal().disconnect(this);
  if (mConfig) mConfig->changeSignal().disconnect(this);
  if (mMembership) mMembership->changeSignal().disconnect(this);
  if (mInquiry) mInquiry->changeSignal().disconnect(this);
  if (mSession) mSession->changeSignal().disconnect(this);
  if (mUser) mUser->unhookGeneralConfirmationRequestFromRHTray();
  mProxyDialog.reset();
  mConfirmation.reset();
  mCloseHelper.reset();
}

void RH_Tray::init()
{
  setupTrayIcon();
  application::service::DO_Repository& repository = *objects();
  exchangeAndSubscribeDO(repository.instance<application::dm::LocalComputer>(), &mComputer, this,
                         &RH_Tray::handleChangedLocalUsers);
  exchangeAndSubscribeDO(repository.instance<application::dm::DesiredConnection>(), &mConnection, this,
                         &RH_Tray::onDomainModelChanged);
  exchangeAndSubscribeDO(repository.instance<application::dm::Configuration>(), &mConfig, this,
                         &RH_Tray::onDomainModelChanged);
  onChangesNotify(this, &RH_Tray::onDomainModelChanged);
  if (mComputer) {
    mMembership = mComputer->localComputerInquiry();
    if (mMembership) mMembership->onChangesNotify(this, &RH_Tray::onLocalComputerInquiryChanged);
  }
  // Connected for a direct call: the handler itself moves to this thread.
  if (mInput) mInput->mSystemKeyEvent.connect(this, &RH_Tray::onSystemKeyEvents);
  mConfirmation = boost::shared_ptr<AskForConfirmation>(new AskForConfirmation(nullptr, repository));
}

void RH_Tray::setupTrayIcon()
{
  createTrayIconMenu();
  sigfwd::connectx<void(QSystemTrayIcon::ActivationReason)>(
      mFrame.icon(), SIGNAL(activated(QSystemTrayIcon::ActivationReason)),
      [this](QSystemTrayIcon::ActivationReason reason) { onTrayActivated(reason); });
}

void RH_Tray::createTrayActions()
{
  const struct {
    Row row;
    const char* text;
    void (RH_Tray::*handler)();
  } rows[] = {
      {RestoreRow, "norvale Kunden-Modul zeigen", &RH_Tray::onRestore},
      {ConnectToRow, "Support anfordern ...", &RH_Tray::onConnectTo},
      {SettingsRow, "Einstellungen ...", &RH_Tray::onSetting},
      {ProxyRow, "Proxy Login Daten eingeben ...", &RH_Tray::onProxyCredentials},
      {RemoteAccessRow, "Fernzugriff erlauben", &RH_Tray::onToggleAllowRemoteAccess},
      {RestartRow, "Daroza-Vevo neu starten", &RH_Tray::onRestart},
      {LeaveSessionRow, "Fernwartung beenden", &RH_Tray::onLeaveSessionRequested},
      {AboutRow, "Über Daroza-Vevo ...", &RH_Tray::onAbout},
  };
  for (const auto& row : rows) {
    QAction* action = new QAction(translatedRHTray(row.text), mFrame.menu());
    mActions[row.row] = action;
    const auto handler = row.handler;
    if (row.row == RemoteAccessRow) {
      action->setCheckable(true);
      sigfwd::connectx<void(bool)>(action, SIGNAL(triggered(bool)), [this, handler](bool) { (this->*handler)(); });
    } else {
      sigfwd::connectx<void()>(action, SIGNAL(triggered()), [this, handler] { (this->*handler)(); });
    }
  }
  mActions[ProxyRow]->setVisible(false);
}

void RH_Tray::createTrayIconMenu()
{
  createTrayActions();
  QMenu* menu = mFrame.menu();
  for (Row row : {RestoreRow, ConnectToRow}) menu->addAction(mActions[row]);
  menu->addSeparator();
  for (Row row : {SettingsRow, ProxyRow, RemoteAccessRow, RestartRow}) menu->addAction(mActions[row]);
  menu->addSeparator();
  for (Row row : {LeaveSessionRow, AboutRow}) menu->addAction(mActions[row]);
  updateTrayMenuEntry();
}

void RH_Tray::createAndShowDefaultMenuBar()
{
  mFrame.show([this] {
    // The context menu holds both entries already.
    std::unique_ptr<ApplicationMenu> made =
        ApplicationMenu::create(translatedRHTray("Über Daroza-Vevo ..."), translatedRHTray("Einstellungen ..."), nullptr);
    sigfwd::connectx<void()>(made->about(), SIGNAL(triggered()), [this] { onAbout(); });
    sigfwd::connectx<void()>(made->settings(), SIGNAL(triggered()), [this] { onSetting(); });
    return made;
  });
}

QAction* RH_Tray::action(int row) const { return row >= 0 && row < RowCount ? mActions[row] : nullptr; }

void RH_Tray::show() { createAndShowDefaultMenuBar(); }

void RH_Tray::hide() { mFrame.hide(); }

void RH_Tray::showTrayIcon() { mFrame.showIcon(); }

void RH_Tray::hideTrayIcon() { mFrame.hideIcon(); }

void RH_Tray::showMenuBarEntries() { mFrame.showMenuBarEntries(); }

void RH_Tray::hideMenuBarEntries() { mFrame.hideMenuBarEntries(); }

bool RH_Tray::isMenuBarInitialized() const { return mFrame.isMenuBarInitialized(); }

bool RH_Tray::withinSession() const { return bool(mSession); }

SmartPtr<application::dm::Configuration> RH_Tray::configuration() const
{
  return objects() ? objects()->instance<application::dm::Configuration>() : SmartPtr<application::dm::Configuration>();
}

void RH_Tray::handleChangedLocalUsers()
{
  const SmartPtr<application::dm::LoggedOnUser> user =
      mComputer ? mComputer->loggedOnUserPtr() : SmartPtr<application::dm::LoggedOnUser>();
  if (user && !mUser) {
    mUser = user;
    if (mConfirmation) mUser->hookGeneralConfirmationRequestFromRHTray(mConfirmation->confirmationRequestCallbackWithTimeOut());
  } else if (!user && mUser) {
    mUser->unhookGeneralConfirmationRequestFromRHTray();
    mUser.reset();
  }
}

void RH_Tray::onLocalComputerInquiryChanged()
{
  const SmartPtr<application::dm::InquiryRdModelProjection> inquiry =
      mMembership ? mMembership->currentInquiry() : SmartPtr<application::dm::InquiryRdModelProjection>();
  exchangeAndSubscribeDO(inquiry, &mInquiry, this, &RH_Tray::onDomainModelChanged);
  exchangeAndSubscribeDO(mInquiry ? mInquiry->assignedSession() : SmartPtr<application::dm::Session>(), &mSession,
                         this, &RH_Tray::onDomainModelChanged);
}

void RH_Tray::onDomainModelChanged()
{
  updateViewModel();
  updateViews();
}

void RH_Tray::updateViewModel() { updateTrayViewModel(); }

void RH_Tray::updateTrayIcon() { mFrame.present(); }

void RH_Tray::updateViews()
{
  updateTrayIcon();
  updateTrayMenuEntry();
}

void RH_Tray::updateTrayMenuEntry()
{
  mActions[RemoteAccessRow]->setChecked(mConfig && mConfig->getAllowRemoteAccess());
  mActions[LeaveSessionRow]->setVisible(withinSession());
}

void RH_Tray::updateTrayViewModel()
{
  if (mConnection) mLastOnline.overtakeStateIfChanged(*mConnection);
  QString toolTip = translatedRHTray(cTitle);
  QString picture;
  const hx::ErrorID error = mConnection ? mConnection->lastError() : hx::NoError;
  switch (mLastOnline.currentState) {
  case application::dm::OFFLINE:
  case application::dm::NEED_USER_INPUT:
    picture = QString::fromLatin1(kPictureAttention);
    toolTip = formatError(error);
    if (error == hx::sl_WrongProxyCredentials) mActions[ProxyRow]->setVisible(true);
    break;
  case application::dm::CONNECTING:
    picture = QString::fromLatin1(kPictureAttention);
    if (mLastOnline.was(application::dm::OFFLINE) && mLastOnline.wasFailure()) {
      toolTip += QLatin1Char('\n') + formatError(mLastOnline.previousError);
      if (error == hx::sl_WrongProxyCredentials) mActions[ProxyRow]->setVisible(true);
    } else {
      toolTip += QLatin1Char('\n') + translatedRHTray("Verbindungsaufbau...");
    }
    break;
  case application::dm::ONLINE: {
    const bool allowed = mConfig && mConfig->getAllowRemoteAccess();
    const bool recorded = isRecorded();
    const struct {
      bool applies;
      const char* picture;
      const char* text;
    } rows[] = {
        {allowed, ":/client/trayicon_16x16_haken.png", "Fernzugriff aktiviert."},
        {!allowed, ":/client/tray_icon_grau.png", "Fernzugriff deaktiviert."},
        {isShowing() && recorded, ":/client/tray_icon_show_recording.png",
         "Sie zeigen Ihren Bildschirm.\nDie Aufzeichnung der Fernwartung läuft."},
        {isShowing() && !recorded, ":/client/tray_icon_show.png", "Sie zeigen Ihren Bildschirm."},
        {isRemoteControled() && recorded, ":/client/tray_icon_controling_recording.png",
         "Ihr Computer wird ferngesteuert.\nDie Aufzeichnung der Fernwartung läuft"},
        {isRemoteControled() && !recorded, ":/client/trayicon_16x16_hand.png", "Ihr Computer wird ferngesteuert."},
    };
    for (const auto& row : rows) {
      if (!row.applies) continue;
      picture = QString::fromLatin1(row.picture);
      toolTip += QLatin1Char('\n') + translatedRHTray(row.text);
    }
    mActions[ProxyRow]->setVisible(false);
    break;
  }
  default: break;
  }
  mFrame.setViewModel(picture, toolTip);
}

QString RH_Tray::formatError(hx::ErrorID error)
{
  switch (error) {
  case hx::sl_DisconnectByServer: return translatedRHTray("Verbindung zum Server wurde getrennt.");
  case hx::sl_NotConnectedToInternet:
    return translatedRHTray("Keine Verbindung zum Internet, prüfen Sie bitte ihre Netzwerkverbindung.");
  case hx::sl_UnknownNetworkProperties:
    return translatedRHTray("Die Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt.");
  case hx::sl_WrongProxyCredentials:
    return translatedRHTray(
        "Die Login-Daten fürden Proxy-Server sind nicht korrekt! Bitte geben Sie die Daten in den Einstellungen ein.");
  case hx::sl_ServerOverload:
    return translatedRHTray("Der Verbindungsserver nimmt aufgrund von Wartungsarbeiten momentan keine Verbindungen an.");
  case hx::sl_WrongSSHTunnelCredentials: return translatedRHTray("Fehler beim Anmelden am Server.");
  default:
    return translatedRHTray("Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem "
                      "Fehlercode %0 an den norvale Support.")
        .replace(QStringLiteral("%0"), QString::number(static_cast<int>(error)));
  }
}

SmartPtr<application::dm::User> RH_Tray::userInSession() const
{
  return mMembership ? mMembership->myselfWithinInquiry() : SmartPtr<application::dm::User>();
}

bool RH_Tray::isMySelf(const application::dm::UserIdentity& identity) const
{
  const SmartPtr<application::dm::User> myself = userInSession();
  return !identity.empty() && myself && identity == myself->userIdentity();
}

bool RH_Tray::isMySelf(const SmartPtr<application::dm::LastingUserDescription>& description) const
{
  const SmartPtr<application::dm::User> myself = userInSession();
  return description && myself && description->isSameUser(myself);
}

bool RH_Tray::isRecorded() const
{
  return mSession && mSession->isRecording() && !mSession->isPauseRecording() && !mSession->isRecordingHidden();
}

bool RH_Tray::isShowing() const { return mSession && isMySelf(mSession->currentPresentingParticipantIdentity()); }

bool RH_Tray::isRemoteControled() const
{
  if (!mSession) return false;
  const application::dm::UserIdentity controller = mSession->currentControlingParticipantIdentity();
  return !controller.empty() && !isMySelf(controller);
}

void RH_Tray::onEventBus(const boost::shared_ptr<QEvent>& event)
{
  if (mFrame.takeUnreadCount(event)) onDomainModelChanged();
}

void RH_Tray::onRestore() { post2EventBus(application::AppEvent<application::UI_RESTORE>::create()); }

void RH_Tray::onConnectTo()
{
  const std::string company = mConfig ? mConfig->getPreferedCompanyAccount() : std::string();
  if (company.empty()) {
    NRVbasicDialog::showInfoDialog(
        nullptr, NRVbasicDialog::LabelInfo, translatedRHTray("norvale Support-Anfrage"),
        translatedRHTray("Eine Support-Anfrage ist ohne Firmen-ID nicht möglich. Bitte hinterlegen Sie die Firmen-ID Ihres "
                   "Supporters in den Einstellungen Ihres Remote-Hosts."),
        whileAlive(this, [this] { onRestore(); }));
    return;
  }
  post2EventBus(application::AppEvent<application::CONNECT_TO_EVENT, std::string>::create(
      tools::formatCompanyIDforUI(company).toUtf8().toStdString()));
  onRestore();
}

void RH_Tray::onSetting()
{
  if (mConfig && mConfig->passwordForSettingsDialogRequested())
    createAndShowSettingPasswordDlg(whileAlive(this, [this](bool saved) { createSettingsDlg(saved); }));
  else
    createSettingsDlg(false);
}

void RH_Tray::createSettingsDlg(bool)
{
  if (objects()) SettingsRH::createAndShow(*objects(), mFrame.menu());
}

void RH_Tray::createAndShowSettingPasswordDlg(const boost::function<void(bool)>& onVerified)
{
  const SmartPtr<application::dm::Configuration> config = mConfig;
  // The configuration's own comparison, against the stored password as it
  // reads at each entry.
  GetVerifiedPasswordFromUser::createAndShow(
      mFrame.menu(), translatedRHTray("Passwortabfrage"), translatedRHTray("Bitte geben Sie das Einstellungspasswort ein."),
      QString(),
      tools::color(0xff0000,
                   translatedRHTray("Das angebene Einstellungspasswort ist falsch, bitte geben Sie das richtige ein.")),
      [config](const std::string& typed) { return config && config->matchesSettingsAccessPassword(typed); },
      onVerified);
}

void RH_Tray::onToggleAllowRemoteAccess()
{
  if (!mConfig) return;
  if (mConfig->passwordForSettingsDialogRequested()) {
    updateTrayMenuEntry();
    const bool allow = !mConfig->getAllowRemoteAccess();
    createAndShowSettingPasswordDlg(whileAlive(this, [this, allow](bool saved) { setAllowRemoteAccess(saved, allow); }));
    return;
  }
  mConfig->setAllowRemoteAccess(!mConfig->getAllowRemoteAccess());
  updateTrayMenuEntry();
}

void RH_Tray::setAllowRemoteAccess(bool, bool allow)
{
  if (mConfig) mConfig->setAllowRemoteAccess(allow);
  updateTrayMenuEntry();
}

void RH_Tray::onRestart() { requestForServiceRestart(); }

void RH_Tray::requestForServiceRestart()
{
  NRVbasicDialog::showYesNoDialog(nullptr, translatedRHTray("Daroza-Vevo-Neustart"),
                                  NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelQuestion),
                                  translatedRHTray("Wollen Sie den norvale Daroza-Vevo wirklich neu starten?"),
                                  whileAlive(this, [this] { restartService(); }), {}, nullptr, QString());
}

void RH_Tray::restartService()
{
  ServiceRestart::start(services(), this, getThreadInfo(),
                        [this](hx::ErrorID error, long processId) { onRestartProcessResult(error, processId); });
}

void RH_Tray::onRestartProcessResult(hx::ErrorID error, long)
{
  if (error == hx::NoError) return;
  HX_LOG(hx::LogError) << "ServiceRestart Problem - " << error;
}

void RH_Tray::onLeaveSessionRequested()
{
  ::service::ServiceRepository* registry = services();
  if (!objects() || !registry || !eventBus()) return;
  mCloseHelper = SmartPtr<CloseClientHelper>(
      new CloseClientHelper(nullptr, *objects(), *registry, *eventBus(), mUser, mInquiry));
  mCloseHelper->startClosing();
}

void RH_Tray::onProxyCredentials()
{
  if (objects()) mProxyDialog = ProxyNeedsAuth::createAndShowQueryForActiveProxy(nullptr, *objects());
}

void RH_Tray::onAbout()
{
  if (objects()) About::show(mFrame.menu(), *objects());
}

void RH_Tray::onTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
  if (reason == QSystemTrayIcon::DoubleClick) onConnectTo();
}

void RH_Tray::onSystemKeyEvents(const service::remote_control::KeyboardAction& action)
{
  if (action.mX11 != cPrintKey || action.mPressed) return;
  const SmartPtr<hx::threading::ThreadInfo> home = getThreadInfo();
  if (home.get() == hx::threading::currentThreadInfo().get()) {
    onPrintKeyReleased();
    return;
  }
  const boost::function<void()> call = whileAlive(this, [this] { onPrintKeyReleased(); });
  hx::threading::post2thread(home, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(call)));
}

void RH_Tray::onPrintKeyReleased()
{
  if (mConfig && mConfig->getPrintKeyForSupportRequest()) createAndShowBrevanta();
}

void RH_Tray::createAndShowBrevanta()
{
  TrayFrame::startFeedbackTool(mConfig ? mConfig->getPreferedCompanyAccount() : std::string());
}
