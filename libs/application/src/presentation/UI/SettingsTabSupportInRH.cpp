#include "presentation/UI/SettingsTabSupportInRH.h"

#include "domainmodel/ComputerIdentity.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/product/ProductRole.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "log/FullLog.h"
#include "presentation/UI/ConnectionStatusRule.h"
#include "presentation/UI/ProxyNeedsAuth.h"
#include "presentation/UI/WebLinks.h"
#include "service/DO_Repository.h"
#include "ui_SettingsTabSupportInRH.h"

#include "UiTools/Pictures.h"
#include "UiTools/WebAddresses.h"
#include "UiTools/WidgetText.h"

#include <QDesktopServices>
#include <QDir>
#include <QPixmap>
#include <QUrl>

namespace {

constexpr const char* kSettingsTabSupportInRHContext = "SettingsTabSupportInRH";

}  // namespace

SettingsTabSupportInRH::SettingsTabSupportInRH(application::service::DO_Repository& repository, QWidget* parent,
                                               const boost::function<void()>& apply, bool hideStatus)
    : SettingsTabBase<Ui::SettingsTabSupportInRH>(repository, parent),
      mOnline(new QPixmap(QStringLiteral(":/shared/status_online.png"))),
      mBusy(new QPixmap(QStringLiteral(":/shared/status_busy.png"))),
      mOffline(new QPixmap(QStringLiteral(":/shared/status_offline.png"))),
      mHideStatus(hideStatus)
{
  setup(apply);
}

SettingsTabSupportInRH::~SettingsTabSupportInRH() { disconnect_all(); }

void SettingsTabSupportInRH::setup(const boost::function<void()>& apply)
{
  resetLabelText();
  hideNotUsedChilds();
  ui->openLogDirectory->setAttribute(Qt::WA_LayoutUsesWidgetRect);
  connecting(apply);
  prefillView();
}

void SettingsTabSupportInRH::prefillView()
{
  updateConnectionView();
  prefillNorvalestGroupBox();
  prefillLogingOutputGroupBox();
  prefillComputerNameBox();
}

void SettingsTabSupportInRH::connecting(const boost::function<void()>& apply)
{
  exchangeAndSubscribeDO(objects()->instance<application::dm::DesiredConnection>(), &mConnection, this,
                         &SettingsTabSupportInRH::updateConnectionView);
  objects()->changedConnectionEvent().connect(this, &SettingsTabSupportInRH::updateConnectionView, getThreadInfo());
  QObject::connect(ui->openLogDirectory, &QPushButton::clicked, this, &SettingsTabSupportInRH::onOpenLogDirectory);
  QObject::connect(ui->pushButtonTakeOver, &QPushButton::clicked, this, [apply] {
    if (apply) apply();
  });
  QObject::connect(ui->reestimateComputerName, &QPushButton::clicked, this, [this, apply] { onResetComputerName(apply); });
  QObject::connect(ui->onlineStatusText, &QLabel::linkActivated, this, &SettingsTabSupportInRH::onUrlWithinLabelClicked);
}

void SettingsTabSupportInRH::overtake()
{
  if (dataHasChanged()) mReconnectMark = true;
  overtakeServerConfiguration();
  overtakeLogConfiguration();
}

bool SettingsTabSupportInRH::hasChangedDataWhichRequiresReconnect() const { return dataHasChanged() || mReconnectMark; }

bool SettingsTabSupportInRH::dataHasChanged() const
{
  const SmartPtr<application::dm::Configuration> config = objects()->instance<application::dm::Configuration>();
  const std::string entered =
      QUrl::fromUserInput(ui->lineEditNorvaleServerAddress->text()).host().toLatin1().toStdString();
  if (entered != config->getServerAddress().getServer()) return true;
  return config->isLoggingToFileEnabled() != ui->checkBoxLoggingActivated->isChecked();
}

std::string SettingsTabSupportInRH::getServerUrlFromUi() const
{
  return tools::getGatewayAdress(ui->lineEditNorvaleServerAddress->text());
}

void SettingsTabSupportInRH::overtakeServerConfiguration()
{
  const SmartPtr<application::dm::Configuration> config = objects()->instance<application::dm::Configuration>();
  const application::dm::Url_w_SSH_Auth address(getServerUrlFromUi());
  if (!address.getServer().empty() && address.getPortAsInt() > 0)
    config->setServerAddress(address);
  else
    config->setServerToDefaultAddress();
}

void SettingsTabSupportInRH::overtakeLogConfiguration()
{
  objects()->instance<application::dm::Configuration>()->setEnableLoggingOutputInFile(
      ui->checkBoxLoggingActivated->isChecked());
}

void SettingsTabSupportInRH::updateConnectionView()
{
  ConnectionStatusRule::follow(mConnection.get(), objects()->isConnectedToServer(),
                               ConnectionStatusRule::settingsTexts(kSettingsTabSupportInRHContext),
                               {ui->onlineStatusIcon, ui->onlineStatusText, mOnline.get(), mBusy.get(), mOffline.get(),
                                mRememberedError, mStatusText});
}

void SettingsTabSupportInRH::updateStateText(hx::ErrorID error)
{
  mStatusText = ConnectionStatusRule::settingsMessage(kSettingsTabSupportInRHContext, error);
  ui->onlineStatusText->setText(mStatusText);
}

void SettingsTabSupportInRH::resetLabelText() { mStatusText = ConnectionStatusRule::settingsTexts(kSettingsTabSupportInRHContext).connecting; }

void SettingsTabSupportInRH::hideNotUsedChilds()
{
  ui->onlineStatusIcon->setVisible(!mHideStatus);
  ui->onlineStatusText->setVisible(!mHideStatus);
  ui->pushButtonTakeOver->setVisible(!mHideStatus);
  const SmartPtr<application::dm::ProductRole> role = objects()->instance<application::dm::ProductRole>();
  ui->computerNameGroup->setVisible(role && role->role() == tirem::remoteHost);
}

void SettingsTabSupportInRH::prefillNorvalestGroupBox()
{
  tools::setText(ui->lineEditNorvaleServerAddress,
                 objects()->instance<application::dm::Configuration>()->getServerAddress().getServer());
}

void SettingsTabSupportInRH::prefillLogingOutputGroupBox()
{
  ui->checkBoxLoggingActivated->setChecked(
      objects()->instance<application::dm::Configuration>()->isLoggingToFileEnabled());
}

void SettingsTabSupportInRH::prefillComputerNameBox()
{
  const std::string name = objects()->instance<application::dm::Configuration>()->getComputerIdentity().name();
  if (!name.empty()) {
    tools::setText(ui->computerName, name);
    ui->computerName->setToolTip(tr("Der Name ihres Computers, um diesen aus der Ferne ereichen zu können. "));
  } else {
    ui->computerName->setText(tr("noch festzulegen"));
    ui->computerName->setToolTip(tr("Der Name wird beim nächsten Start des Moduls neu bestimmt."));
  }
}

void SettingsTabSupportInRH::onOpenLogDirectory()
{
  const SmartPtr<application::dm::Configuration> config = objects()->instance<application::dm::Configuration>();
  config->createLoggingFolderIfNotExists();
  const QString path = QDir::toNativeSeparators(QString::fromUtf8(config->getLoggingFileOutputPath().c_str()));
  if (!QDesktopServices::openUrl(QUrl(QStringLiteral("file:///") + path, QUrl::TolerantMode))) {
    HX_LOG(hx::LogError) << "Could not open logging folder";
  }
}

void SettingsTabSupportInRH::onResetComputerName(const boost::function<void()>& apply)
{
  objects()->instance<application::dm::Configuration>()->setComputerIdentity(
      application::dm::ComputerIdentity(std::string()), std::string());
  prefillView();
  mReconnectMark = true;
  if (apply) apply();
}

void SettingsTabSupportInRH::onUrlWithinLabelClicked(const QString& target)
{
  if (target == QLatin1String("open proxy auth")) {
    createAndShowProxyLogin();
  } else if (target == QLatin1String("open maintenance url")) {
    // The service's maintenance page says why the server turns us away.
    if (::service::ServiceRepository* registry = services()) openJumplink(tools::maintenance, *registry);
  }
}

void SettingsTabSupportInRH::createAndShowProxyLogin()
{
  mProxyDialog = ProxyNeedsAuth::createAndShowQueryForActiveProxy(this, *objects());
}

void SettingsTabSupportInRH::setStatusIcon(boost::shared_ptr<QPixmap> picture)
{
  tools::assignScaled(ui->onlineStatusIcon, picture.get());
}

void SettingsTabSupportInRH::resetLastConnectionError() { mRememberedError = hx::NoError; }

bool SettingsTabSupportInRH::hide()
{
  const bool wasVisible = isVisible();
  QWidget::hide();
  return wasVisible;
}

// Compiled here, after the foundation's signal headers, whose emit the Qt
// keyword of the same name would break.
#include "moc_SettingsTabSupportInRH.cpp"
