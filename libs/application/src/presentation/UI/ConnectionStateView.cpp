// The framework headers come before Qt's, whose "emit" macro would rewrite
// their names.
#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/product/ProductRole.h"
#include "presentation/applet/AppEvent.h"
#include "service/DO_Repository.h"

#include "presentation/UI/ConnectionStateView.h"

#include "presentation/UI/ConnectionStatusRule.h"
#include "presentation/UI/ProxyNeedsAuth.h"
#include "presentation/UI/SettingsAdHoc.h"
#include "presentation/UI/SettingsConnection.h"
#include "presentation/UI/SettingsRH.h"
#include "presentation/UI/WebLinks.h"
#include "ui_ConnectionStateView.h"

#include "UiTools/Pictures.h"
#include "UiTools/StyleSheets.h"

#include <QLabel>
#include <QPixmap>

namespace {

constexpr const char* kConnectionStateViewContext = "ConnectionStateView";

const ConnectionStatusRule::Texts& texts()
{
  static const ConnectionStatusRule::Texts table = ConnectionStatusRule::stripTexts(kConnectionStateViewContext);
  return table;
}

}  // namespace

ConnectionStateView::ConnectionStateView(QWidget* parent)
    : QWidget(parent),
      application::EventBusEndpoint(cEventHistory),
      mOnline(new QPixmap(QStringLiteral(":/shared/status_online.png"))),
      mBusy(new QPixmap(QStringLiteral(":/shared/status_busy.png"))),
      mOffline(new QPixmap(QStringLiteral(":/shared/status_offline.png")))
{
}

ConnectionStateView::~ConnectionStateView()
{
  disconnect_all();
  delete ui;
}

void ConnectionStateView::setup(application::service::DO_Repository& repository, application::EventBus& bus)
{
  application::DM_AccessTools::setup(&repository);
  mConnection = repository.instance<application::dm::DesiredConnection>();
  application::EventBusEndpoint::setup(bus);
  setup();
}

void ConnectionStateView::setup()
{
  setupUI();
  bindDM_Events();
  tools::setPixelSizeTo(ui->labelOnlineStatusText, 12);
}

void ConnectionStateView::setupUI()
{
  if (ui) return;
  ui = new Ui_ConnectionStateView;
  ui->setupUi(this);
  // A plain widget paints its style sheet's background only when asked to.
  setAttribute(Qt::WA_StyledBackground);
  QObject::connect(ui->labelOnlineStatusText, &QLabel::linkActivated, this,
                   &ConnectionStateView::onUrlWithinLabelClicked);
  resetLabelText();
}

void ConnectionStateView::bindDM_Events()
{
  if (!mConnection || !hasObjects()) return;
  mConnection->changeSignal().connect(this, &ConnectionStateView::updateConnectionStateView, getThreadInfo());
  objects()->changedConnectionEvent().connect(this, &ConnectionStateView::updateConnectionStateView,
                                              getThreadInfo());
  mConnection->notifyChange();
}

void ConnectionStateView::updateConnectionStateView()
{
  if (!mConnection || !ui) return;
  const hx::ErrorID error = mConnection->lastError();
  if (error != hx::NoError)
    post2EventBus(application::AppEvent<application::CONNECTION_ERROR>::create());
  const ConnectionStatusRule::Outcome outcome = ConnectionStatusRule::update(
      {mConnection->getCurrentConnectionState(), error, objects()->isConnectedToServer(), mLastError, mStatusText},
      texts());
  if (!outcome.changes) return;
  mLastError = outcome.remembered;
  mStatusText = outcome.statusText;
  const boost::shared_ptr<QPixmap> pictures[] = {boost::shared_ptr<QPixmap>(), mOnline, mBusy, mOffline};
  if (pictures[outcome.picture]) setStatusIcon(pictures[outcome.picture]);
  setStatusText(outcome.shown);
  if (outcome.succeeded)
    post2EventBusIfLastEventNotOfType(application::AppEvent<application::CONNECTION_SUCCESS>::create());
}

void ConnectionStateView::updateStateText(hx::ErrorID error)
{
  mStatusText = texts().message(error);
  setStatusText(mStatusText);
}

void ConnectionStateView::resetLabelText() { mStatusText = texts().connecting; }

void ConnectionStateView::onUrlWithinLabelClicked(const QString& target)
{
  if (target == QLatin1String("open config"))
    createAndShowSettings();
  else if (target == QLatin1String("open proxy auth"))
    createAndShowProxyLogin();
  else if (target == QLatin1String("OPEN_MAINTENANCE_URL"))
    openMaintenanceJumplLink();
}

void ConnectionStateView::createAndShowSettings()
{
  if (!hasObjects()) return;
  const SmartPtr<application::dm::ProductRole> role = objects()->findLocal<application::dm::ProductRole>();
  const int which = role ? static_cast<int>(role->role()) : static_cast<int>(tirem::guest);
  if (which == tirem::remoteHost)
    SettingsRH::createAndShow(*objects(), this);
  else if (which == tirem::host)
    SettingsConnection::createAndShow(*objects(), this, [this] { onConnectionSettingsChanged(); });
  else
    SettingsAdHoc::createAndShow(*objects(), this);
}

void ConnectionStateView::createAndShowProxyLogin()
{
  if (!hasObjects()) return;
  mProxyDialog = ProxyNeedsAuth::createAndShowQueryForActiveProxy(this, *objects());
}

void ConnectionStateView::openMaintenanceJumplLink()
{
  if (::service::ServiceRepository* registry = services()) openJumplink(tools::maintenance, *registry);
}

void ConnectionStateView::onOpenSettingsRequest() { createAndShowSettings(); }

void ConnectionStateView::onOpenProxyAuthRequest() { createAndShowProxyLogin(); }

void ConnectionStateView::onConnectionSettingsChanged() {}

void ConnectionStateView::setStatusIcon(boost::shared_ptr<QPixmap> picture)
{
  if (ui) tools::assignScaled(ui->labelOnlineStatusPixmap, picture.get());
}

void ConnectionStateView::setStatusText(const QString& text)
{
  if (!ui) return;
  QLabel* label = ui->labelOnlineStatusText;
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                 Qt::LinksAccessibleByKeyboard);
  label->setOpenExternalLinks(false);
  label->setText(text);
  resize(minimumSizeHint());
}

void ConnectionStateView::resetLastConnectionError() { mLastError = hx::NoError; }

void ConnectionStateView::show() { QWidget::show(); }

void ConnectionStateView::hide() { QWidget::hide(); }

// Compiled here, after the foundation's signal headers, whose emit the Qt
// keyword of the same name would break.
#include "moc_ConnectionStateView.cpp"
