// The framework headers come before Qt's, whose "emit" macro would rewrite
// their names.
#include "applet/CloseClientHelper.h"
#include "delegate/SignalForwarder.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/product/ProductRole.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "presentation/applet/AppEvent.h"
#include "process/Autostart.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include "presentation/UI/AdHoc_Tray.h"

#include "presentation/UI/About.h"
#include "presentation/UI/ApplicationMenu.h"
#include "presentation/UI/SettingsAdHoc.h"

#include "UiTools/TextSnippets.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace {

constexpr const char* kAdHocTrayContext = "AdHoc_Tray";

QString translatedAdHocTray(const char* text) { return QCoreApplication::translate(kAdHocTrayContext, text); }

}  // namespace

QString AdHoc_Tray::picture(StateForTrayIcon kind)
{
  switch (kind) {
  case Standard: return QStringLiteral(":/client/tray_icon_standard.png");
  case Attention: return QStringLiteral(":/client/trayicon_16x16_achtung.png");
  case OnlineNotAllowed: return QStringLiteral(":/client/tray_icon_grau.png");
  case Showing: return QStringLiteral(":/client/tray_icon_show.png");
  case Controlled: return QStringLiteral(":/client/trayicon_16x16_hand.png");
  case ShowingRecorded: return QStringLiteral(":/client/tray_icon_show_recording.png");
  case ControlledRecorded: return QStringLiteral(":/client/tray_icon_controling_recording.png");
  case OnlineAllowed:
  default: return QStringLiteral(":/client/trayicon_16x16_haken.png");
  }
}

AdHoc_Tray::AdHoc_Tray(QWidget* parent, application::service::DO_Repository& repository, application::EventBus& bus,
                       const SmartPtr<application::dm::LoggedOnUser>& user,
                       const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry)
    : application::DM_AccessTools(&repository),
      application::EventBusEndpoint(bus, cEventHistory),
      mConnection(repository.instance<application::dm::DesiredConnection>()),
      mConfig(repository.instance<application::dm::Configuration>()),
      mUser(user),
      mInquiry(inquiry),
      mFrame(kAdHocTrayContext)
{
  setupTrayIcon();
  if (::service::ServiceRepository* registry = services())
    mCloseHelper = SmartPtr<CloseClientHelper>(new CloseClientHelper(parent, repository, *registry, bus, mUser, mInquiry));
  if (mConnection) mConnection->onChangesNotify(this, &AdHoc_Tray::onDomainModelChanged);
  if (mUser) mUser->onChangesNotify(this, &AdHoc_Tray::onDomainModelChanged);
  if (mInquiry && mInquiry->sessionChangedEvent().connect(this, &AdHoc_Tray::onSessionChanged, getThreadInfo()))
    refresh();
}

AdHoc_Tray::AdHoc_Tray(application::service::DO_Repository& repository, application::EventBus& bus)
    : application::DM_AccessTools(&repository),
      application::EventBusEndpoint(bus, cEventHistory),
      mConnection(repository.instance<application::dm::DesiredConnection>()),
      mConfig(repository.instance<application::dm::Configuration>()),
      mFrame(kAdHocTrayContext)
{
  setupTrayIcon();
  // Connected without the first announcement: the start picture stays
  // until the connection changes.
  if (mConnection) mConnection->changeSignal().connect(this, &AdHoc_Tray::onDomainModelChanged, getThreadInfo());
}

AdHoc_Tray::~AdHoc_Tray()
{
  disconnect_all();
  if (mConnection) mConnection->changeSignal().disconnect(this);
  if (mUser) mUser->changeSignal().disconnect(this);
  if (mInquiry) mInquiry->sessionChangedEvent().disconnect(this);
  mCloseHelper.reset();
}

void AdHoc_Tray::setupTrayIcon()
{
  initTrayIcon();
  initTrayIconMenu();
}

void AdHoc_Tray::initTrayIcon()
{
  sigfwd::connectx<void(QSystemTrayIcon::ActivationReason)>(
      mFrame.icon(), SIGNAL(activated(QSystemTrayIcon::ActivationReason)),
      [this](QSystemTrayIcon::ActivationReason reason) { onTrayActivated(reason); });
}

void AdHoc_Tray::initTrayIconMenu()
{
  QMenu* menu = mFrame.menu();
  mRestore = menu->addAction(translatedAdHocTray("norvale Kunden-Modul zeigen"));
  menu->addSeparator();
  mAutostart = menu->addAction(translatedAdHocTray("norvale Kunden-Modul im Hintergrund ausführen"));
  mAutostart->setCheckable(true);
  mAutostart->setChecked(::service::Autostart::isAlwaysEnabled());
  mClose = menu->addAction(translatedAdHocTray("Beenden"));
  sigfwd::connectx<void()>(mRestore, SIGNAL(triggered()), [this] { onRestore(); });
  sigfwd::connectx<void()>(mAutostart, SIGNAL(triggered()), [this] { onToggleAutostart(); });
  sigfwd::connectx<void()>(mClose, SIGNAL(triggered()), [this] { onClose(); });
}

void AdHoc_Tray::createAndShowDefaultMenuBar()
{
  mFrame.show([this] {
    // This context menu holds neither entry: where the desktop has no
    // application menu they are appended to it.
    std::unique_ptr<ApplicationMenu> made = ApplicationMenu::create(
        translatedAdHocTray("Über Kunden-Modul ..."), translatedAdHocTray("Einstellungen..."), mFrame.menu());
    mAbout = made->about();
    mSettings = made->settings();
    sigfwd::connectx<void()>(mAbout, SIGNAL(triggered()), [this] { onAbout(); });
    sigfwd::connectx<void()>(mSettings, SIGNAL(triggered()), [this] { onSetting(); });
    return made;
  });
}

void AdHoc_Tray::show() { createAndShowDefaultMenuBar(); }

void AdHoc_Tray::hide() { mFrame.hide(); }

void AdHoc_Tray::showTrayIcon() { mFrame.showIcon(); }

void AdHoc_Tray::hideTrayIcon() { mFrame.hideIcon(); }

void AdHoc_Tray::showMenuBarEntries() { mFrame.showMenuBarEntries(); }

void AdHoc_Tray::hideMenuBarEntries() { mFrame.hideMenuBarEntries(); }

bool AdHoc_Tray::isMenuBarInitialized() const { return mFrame.isMenuBarInitialized(); }

void AdHoc_Tray::setMenuBarInitialized() { mFrame.setMenuBarInitialized(); }

SmartPtr<application::dm::Configuration> AdHoc_Tray::configuration() const
{
  return objects() ? objects()->instance<application::dm::Configuration>() : SmartPtr<application::dm::Configuration>();
}

void AdHoc_Tray::updateViewModel()
{
  updateStateFlags();
  updateTrayStateWithState();
}

void AdHoc_Tray::updateViews()
{
  mFrame.present();
  updateTrayMenuEntry();
}

void AdHoc_Tray::updateTrayMenuEntry() { mAutostart->setChecked(::service::Autostart::isAlwaysEnabled()); }

void AdHoc_Tray::refresh()
{
  updateViewModel();
  updateViews();
}

void AdHoc_Tray::updateStateFlags()
{
  if (!mInquiry) return;
  const bool active = mInquiry->isWithActiveRemoteAccess();
  const SmartPtr<application::dm::Session> session = mInquiry->assignedSession();
  const application::dm::UserIdentity presenter =
      session ? session->currentPresentingParticipantIdentity() : application::dm::UserIdentity();
  mShowing = active && session && mUser && !presenter.empty() && presenter == mUser->userIdentity();
  mRemoteControlled = active && session && !session->currentControlingParticipantIdentity().empty() && mShowing;
  mRecordingVisible =
      active && session && session->isRecording() && !session->isPauseRecording() && !session->isRecordingHidden();
}

void AdHoc_Tray::updateTrayStateWithState()
{
  if (!mConnection || !mConfig) return;
  QString toolTip;
  switch (mConnection->getCurrentConnectionState()) {
  case application::dm::ONLINE:
    mState = mConfig->getAllowRemoteAccess() ? OnlineAllowed : OnlineNotAllowed;
    if (mShowing) mState = mRecordingVisible ? ShowingRecorded : Showing;
    if (mRemoteControlled) mState = mRecordingVisible ? ControlledRecorded : Controlled;
    toolTip = updateToolTip(application::dm::ONLINE);
    break;
  case application::dm::CONNECTING:
    mState = Attention;
    toolTip = updateToolTip(application::dm::CONNECTING);
    break;
  default:
    mState = Attention;
    toolTip = updateToolTip(application::dm::OFFLINE);
    break;
  }
  mFrame.setViewModel(picture(mState), toolTip);
}

QString AdHoc_Tray::updateToolTip(int state) const
{
  const QString title = translatedAdHocTray(cTitle);
  switch (state) {
  case application::dm::OFFLINE:
  case application::dm::NEED_USER_INPUT: return title + QLatin1Char('\n') + getLastErrorAsQString();
  case application::dm::CONNECTING: return title + QLatin1Char('\n') + translatedAdHocTray("Verbindungsaufbau ...");
  default: return title;
  }
}

QString AdHoc_Tray::getLastErrorAsQString() const
{
  const hx::ErrorID error = mConnection ? mConnection->lastError() : hx::NoError;
  switch (error) {
  case hx::sl_WrongProxyCredentials:
    return translatedAdHocTray("Die Login-Daten für den Proxy-Server sind nicht korrekt, bitte ") +
           tools::link(QStringLiteral("open proxy auth"), translatedAdHocTray("hier"), QStringLiteral("#ffaa00")) +
           translatedAdHocTray(" eingeben!");
  case hx::sl_UnknownNetworkProperties:
    return translatedAdHocTray("Die Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt.");
  case hx::sl_NotConnectedToInternet:
    return translatedAdHocTray("Es wurde keine Verbindung zum Internet gefunden! Bitte prüfen Sie Ihre Netzwerkverbindung.");
  default:
    return translatedAdHocTray("Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem "
                      "Fehlercode '%0' an den norvale Support.")
        .replace(QStringLiteral("%0"), QString::number(static_cast<int>(error)));
  }
}

void AdHoc_Tray::onDomainModelChanged() { refresh(); }

void AdHoc_Tray::onSessionChanged(const SmartPtr<application::dm::Session>&) { refresh(); }

void AdHoc_Tray::onEventBus(const boost::shared_ptr<QEvent>& event)
{
  if (mFrame.takeUnreadCount(event)) refresh();
}

void AdHoc_Tray::onRestore() { post2EventBus(application::AppEvent<application::UI_RESTORE>::create()); }

void AdHoc_Tray::onToggleAutostart()
{
  if (mAutostart->isChecked()) {
    ::service::ServiceRepository* registry = services();
    const SmartPtr<application::dm::ProductRole> role =
        objects() ? objects()->findLocal<application::dm::ProductRole>() : SmartPtr<application::dm::ProductRole>();
    if (registry && mConfig)
      ::service::Autostart::enableAlways(*registry, role ? role->role() : tirem::guest,
                                         mConfig->getGlobalUpdateAddress().toString());
  } else {
    ::service::Autostart::disableAlways();
  }
  updateTrayMenuEntry();
}

void AdHoc_Tray::onClose()
{
  if (mInquiry) {
    if (mCloseHelper) mCloseHelper->startClosing();
    return;
  }
  post2EventBus(application::AppEvent<application::QUIT_EVENT>::create());
}

void AdHoc_Tray::onSetting()
{
  if (objects()) SettingsAdHoc::createAndShow(*objects(), mFrame.menu());
}

void AdHoc_Tray::createAndShowSettings() { onSetting(); }

void AdHoc_Tray::onAbout()
{
  if (objects()) About::showAdhoc(mFrame.menu(), *objects());
}

void AdHoc_Tray::onTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
  if (reason == QSystemTrayIcon::DoubleClick) onRestore();
}

void AdHoc_Tray::createAndShowBrevanta()
{
  const std::string company = mConfig ? mConfig->getPreferedCompanyAccount() : std::string();
  TrayFrame::startFeedbackTool(company);
}
