#include "presentation/UI/ProxyNeedsAuth.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/online/DesiredConnection.h"
#include "network/ProxySettings.h"
#include "presentation/UI/SettingsConnection.h"
#include "service/DO_Repository.h"
#include "ui_ProxyNeedsAuth.h"

#include "UiTools/StyleSheets.h"
#include "UiTools/TextSnippets.h"
#include "UiTools/WidgetText.h"

#include <QPointer>

boost::shared_ptr<ProxyNeedsAuth> ProxyNeedsAuth::createAndShowQueryForActiveProxy(
    QWidget* parent, application::service::DO_Repository& repository)
{
  auto* dialog = new ProxyNeedsAuth(parent, repository);
  // A parent that goes first deletes the dialog with its children; the
  // holder's pointer must then not delete it again.
  const QPointer<ProxyNeedsAuth> guard(dialog);
  boost::shared_ptr<ProxyNeedsAuth> held(dialog, [guard](ProxyNeedsAuth*) {
    if (guard) delete guard.data();
  });
  dialog->setVisible(true);
  return held;
}

ProxyNeedsAuth::ProxyNeedsAuth(QWidget* parent, application::service::DO_Repository& repository)
    : QDialog(nullptr),
      application::DM_AccessTools(&repository),
      mConfiguration(repository.instance<application::dm::Configuration>()),
      mSettings(new ::service::ProxySettings)
{
  mUseForAllUsers = false;
  if (mConfiguration) *mSettings = mConfiguration->networkSettings();
  setup(parent);
}

ProxyNeedsAuth::~ProxyNeedsAuth()
{
  disconnect_all();
}

void ProxyNeedsAuth::setup(QWidget* parent)
{
  setupWidget(parent);
  setupUI();
}

void ProxyNeedsAuth::setupWidget(QWidget* parent)
{
  setParent(parent);
  setModal(parent != nullptr);
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
}

void ProxyNeedsAuth::setupUI()
{
  if (ui) return;
  ui.reset(new Ui::ProxyNeedsAuth);
  ui->setupUi(this);
  setupFontSizes();
  prefillDialogWithSettings();
}

void ProxyNeedsAuth::setupFontSizes()
{
  for (QWidget* widget : std::initializer_list<QWidget*>{ui->proxyDescriptionText, ui->proxyUser, ui->proxyPassword,
                                                         ui->proxyDomain, ui->useForAllUsers, ui->acceptButton,
                                                         ui->cancelButton, ui->openNetworkSettings})
    tools::setPixelSizeTo(widget, 14);
}

::service::ProxySettings ProxyNeedsAuth::proxySettings() const
{
  return mConfiguration ? mConfiguration->networkSettings() : ::service::ProxySettings();
}

SmartPtr<application::dm::Configuration> ProxyNeedsAuth::config() const { return mConfiguration; }

void ProxyNeedsAuth::prefillDialogWithSettings()
{
  const SmartPtr<application::dm::DesiredConnection> wish = objects()->instance<application::dm::DesiredConnection>();
  const ::service::ProxySettings used = wish ? wish->lastUsedProxy() : ::service::ProxySettings();
  const QString address =
      (QString::fromUtf8(used.mAddr.mHost.c_str()) + QLatin1Char(':') + QString::number(used.mAddr.mPort)).trimmed();
  tools::replaceMacros(ui->proxyDescriptionText, "$1", address.toUtf8().constData());
  tools::setText(ui->proxyUser, used.mLogin.mLogin);
  tools::setText(ui->proxyPassword, used.mLogin.mPassword);
  if (used.mBehaviour.mAuthNeedsDomain) {
    ui->proxyDomain->show();
    tools::setText(ui->proxyDomain, used.mLogin.mDomain);
  } else {
    ui->proxyDomain->hide();
    tools::clearText(ui->proxyDomain);
  }
}

void ProxyNeedsAuth::readSettingsFromNetworkTab()
{
  mSettings->mLogin.mLogin = tools::getText(ui->proxyUser);
  mSettings->mLogin.mDomain = tools::getText(ui->proxyDomain);
  mSettings->mLogin.mPassword = tools::getText(ui->proxyPassword);
  mUseForAllUsers = ui->useForAllUsers->isChecked();
}

void ProxyNeedsAuth::overtakeSettingsFromDialog()
{
  readSettingsFromNetworkTab();
  if (!mConfiguration) return;
  if (mUseForAllUsers) mConfiguration->sharedProxyLogin(*mSettings);
  mConfiguration->userNetworkSettings(*mSettings);
}

void ProxyNeedsAuth::forceUseOfChangedSettings()
{
  if (const SmartPtr<application::dm::DesiredConnection> wish =
          objects()->instance<application::dm::DesiredConnection>())
    wish->reconnectIfSettingsChanged();
}

void ProxyNeedsAuth::onAccept()
{
  overtakeSettingsFromDialog();
  forceUseOfChangedSettings();
  close();
}

void ProxyNeedsAuth::onReject() { close(); }

void ProxyNeedsAuth::onConnectionSettings()
{
  const QPointer<ProxyNeedsAuth> guard(this);
  SettingsConnection::createAndShow(*objects(), this, [guard] {
    if (guard) guard->onConnectionSettingsChanged();
  });
}

void ProxyNeedsAuth::onConnectionSettingsChanged()
{
  forceUseOfChangedSettings();
  close();
}

// Compiled here, after the foundation's signal headers, whose emit the Qt
// keyword of the same name would break.
#include "moc_ProxyNeedsAuth.cpp"
