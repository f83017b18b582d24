#include "presentation/UI/SettingsTabConnection.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/online/DesiredConnection.h"
#include "network/ProxySettings.h"
#include "presentation/UI/ConnectionStatusRule.h"
#include "presentation/UI/ProxyNeedsAuth.h"
#include "presentation/UI/WebLinks.h"
#include "service/DO_Repository.h"
#include "ui_SettingsTabConnection.h"

#include "UiTools/WidgetText.h"

#include <QIntValidator>
#include <QPixmap>

namespace {

constexpr const char* kSettingsTabConnectionContext = "SettingsTabConnection";

// The port field as a 16-bit number; 0 when empty or no such number.
std::uint16_t portOf(const QLineEdit* field)
{
  bool ok = false;
  const uint port = field->text().toUInt(&ok, 10);
  return ok && port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
}

}  // namespace

const std::pair<const char*, const char*> SettingsTabConnection::cUserAgents[16] = {
    {"Internet Explorer 10.6", ::service::ProxySettings::Behaviour::cDefaultAgent},
    {"Internet Explorer 10", "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.1; Trident/5.0)"},
    {"Internet Explorer 9.0", "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)"},
    {"Internet Explorer 8.0", "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0)"},
    {"Firefox 25.01", "Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:25.0) Gecko/20100101 Firefox/25.0"},
    {"Firefox 24.0", "Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:24.0) Gecko/20100101 Firefox/24.0"},
    {"Firefox 23.0", "Mozilla/5.0 (Windows NT 6.2; rv:22.0) Gecko/20130405 Firefox/23.0"},
    {"Chrome 32.0.1667.0",
     "Mozilla/5.0 (Windows NT 6.2; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/32.0.1667.0 "
     "Safari/537.36"},
    {"Chrome 31.0.1650.16",
     "Mozilla/5.0 (Windows NT 5.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/31.0.1650.16 Safari/537.36"},
    {"Chrome 30.0.1599.17",
     "Mozilla/5.0 (Windows NT 6.2; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/30.0.1599.17 Safari/537.36"},
    {"Opera 12.00", "Opera/9.80 (Windows NT 6.1; U; es-ES) Presto/2.9.181 Version/12.00"},
    {"Opera 11.10", "Opera/9.80 (Windows NT 6.0; U; en) Presto/2.8.99 Version/11.10"},
    {"Opera 8.51", "Mozilla/5.0 (Windows NT 5.1; U) Opera 8.51"},
    {"Safari 6.0",
     "Mozilla/5.0 (iPad; CPU OS 6_0 like Mac OS X) AppleWebKit/536.26 (KHTML, like Gecko) Version/6.0 "
     "Mobile/10A5355d Safari/8536.25"},
    {"Mozilla 2.2", "Mozilla/5.0 (Windows; U; Windows NT 6.1; rv:2.2) Gecko/20110201"},
    {"Netscape 9.1.0285", "Mozilla/5.0 (Windows; U; Win 9x 4.90; SG; rv:1.9.2.4) Gecko/20101104 Netscape/9.1.0285"},
};

SettingsTabConnection::SettingsTabConnection(application::service::DO_Repository& repository, QWidget* parent,
                                             const boost::function<void()>& apply, bool hideStatus)
    : SettingsTabBase<Ui::SettingsTabConnection>(repository, parent),
      mSettings(new ::service::ProxySettings),
      mOnline(new QPixmap(QStringLiteral(":/shared/status_online.png"))),
      mBusy(new QPixmap(QStringLiteral(":/shared/status_busy.png"))),
      mOffline(new QPixmap(QStringLiteral(":/shared/status_offline.png"))),
      mShowStatus(!hideStatus)
{
  setup(apply);
}

SettingsTabConnection::~SettingsTabConnection() { disconnect_all(); }

void SettingsTabConnection::setup(const boost::function<void()>& apply)
{
  resetLabelText();
  exchangeAndSubscribeDO(objects()->instance<application::dm::DesiredConnection>(), &mConnection, this,
                         &SettingsTabConnection::onChangedConnectionState);
  objects()->changedConnectionEvent().connect(this, &SettingsTabConnection::onChangedConnectionState, getThreadInfo());
  *mSettings = objects()->instance<application::dm::Configuration>()->networkSettings();
  ui->onlineStatusIcon->setVisible(mShowStatus);
  ui->onlineStatusText->setVisible(mShowStatus);
  ui->pushButtonTakeOver->setVisible(mShowStatus);
  ui->lineEditPort->setValidator(new QIntValidator(0, 65535, ui->lineEditPort));
  QObject::connect(ui->pushButtonTakeOver, &QPushButton::clicked, this, [apply] {
    if (apply) apply();
  });
  QObject::connect(ui->onlineStatusText, &QLabel::linkActivated, this, &SettingsTabConnection::onUrlWithinLabelClicked);
  prefillProxyConfigurationSettings();
  prefillExtentedConnectionSettings();
  updateConnectionView();
}

void SettingsTabConnection::overtake()
{
  mChangedAtOvertake = dataHasChanged();
  overtakeFromConnectionSetting();
  overtakeFromExtentedConnectionSetting();
  const SmartPtr<application::dm::Configuration> config = objects()->instance<application::dm::Configuration>();
  // The login and the needs-domain flag belong to the proxy dialog, which
  // may have stored new ones since the page was built.
  const ::service::ProxySettings current = config->networkSettings();
  mSettings->mLogin = current.mLogin;
  mSettings->mBehaviour.mAuthNeedsDomain = current.mBehaviour.mAuthNeedsDomain;
  config->userNetworkSettings(*mSettings);
}

bool SettingsTabConnection::hasChangedDataWhichRequiresReconnect() const
{
  return mChangedAtOvertake || dataHasChanged();
}

bool SettingsTabConnection::dataHasChanged() const
{
  const ::service::ProxySettings& held = *mSettings;
  const bool manual = ui->checkBoxConfigureProxyManuel->isChecked();
  if (held.mAutodetect != !manual) return true;
  if (manual) {
    if (tools::getText(ui->lineEditServerAdresse) != held.mAddr.mHost) return true;
    if (portOf(ui->lineEditPort) != held.mAddr.mPort) return true;
  }
  if (held.mBehaviour.mRugwise != ui->checkBoxRugwiseModus->isChecked()) return true;
  return getSelectedUserAgent() != held.mBehaviour.mAgent;
}

void SettingsTabConnection::updateConnectionView()
{
  ConnectionStatusRule::follow(mConnection.get(), objects()->isConnectedToServer(),
                               ConnectionStatusRule::settingsTexts(kSettingsTabConnectionContext),
                               {ui->onlineStatusIcon, ui->onlineStatusText, mOnline.get(), mBusy.get(), mOffline.get(),
                                mRememberedError, mStatusText});
}

void SettingsTabConnection::onChangedConnectionState() { updateConnectionView(); }

void SettingsTabConnection::updateStateText(hx::ErrorID error)
{
  mStatusText = ConnectionStatusRule::settingsMessage(kSettingsTabConnectionContext, error);
  showStatusText(mStatusText);
}

void SettingsTabConnection::resetLabelText() { mStatusText = ConnectionStatusRule::settingsTexts(kSettingsTabConnectionContext).connecting; }

void SettingsTabConnection::showStatusText(const QString& text) { ui->onlineStatusText->setText(text); }

void SettingsTabConnection::onUrlWithinLabelClicked(const QString& target)
{
  if (target == QLatin1String("open proxy auth")) {
    createAndShowProxyLogin();
  } else if (target == QLatin1String("open maintenance url")) {
    // The service's maintenance page says why the server turns us away.
    if (::service::ServiceRepository* registry = services()) openJumplink(tools::maintenance, *registry);
  }
}

void SettingsTabConnection::createAndShowProxyLogin()
{
  mProxyDialog = ProxyNeedsAuth::createAndShowQueryForActiveProxy(this, *objects());
}

void SettingsTabConnection::prefillProxyConfigurationSettings()
{
  const bool manual = !mSettings->mAutodetect;
  ui->checkBoxConfigureProxyManuel->setChecked(manual);
  if (!manual) return;
  tools::setText(ui->lineEditServerAdresse, mSettings->mAddr.mHost);
  if (mSettings->mAddr.mPort == 0)
    tools::clearText(ui->lineEditPort);
  else
    ui->lineEditPort->setText(QString::number(mSettings->mAddr.mPort));
}

void SettingsTabConnection::prefillExtentedConnectionSettings()
{
  ui->checkBoxRugwiseModus->setChecked(mSettings->mBehaviour.mRugwise);
  for (const auto& [browser, agent] : cUserAgents) addUserAgentItem(QString::fromUtf8(browser), QString::fromUtf8(agent));
  ui->comboBoxInternetBrowser->setCurrentIndex(ui->comboBoxInternetBrowser->findData(
      QString::fromUtf8(mSettings->mBehaviour.mAgent.c_str()), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void SettingsTabConnection::addUserAgentItem(const QString& browser, const QString& agent)
{
  ui->comboBoxInternetBrowser->addItem(QIcon(), browser, agent);
}

std::string SettingsTabConnection::getSelectedUserAgent() const
{
  if (ui->comboBoxInternetBrowser->currentIndex() < 0) return std::string();
  return ui->comboBoxInternetBrowser->currentData(Qt::UserRole).toString().toUtf8().toStdString();
}

void SettingsTabConnection::overtakeFromConnectionSetting()
{
  const bool manual = ui->checkBoxConfigureProxyManuel->isChecked();
  mSettings->mAutodetect = !manual;
  if (manual) {
    mSettings->mAddr.mHost = tools::getText(ui->lineEditServerAdresse);
    mSettings->mAddr.mPort = portOf(ui->lineEditPort);
  } else {
    mSettings->mAddr.mHost.clear();
    mSettings->mAddr.mPort = 0;
  }
}

void SettingsTabConnection::overtakeFromExtentedConnectionSetting()
{
  mSettings->mBehaviour.mRugwise = ui->checkBoxRugwiseModus->isChecked();
  mSettings->mBehaviour.mAgent = getSelectedUserAgent();
}

// Compiled here, after the foundation's signal headers, whose emit the Qt
// keyword of the same name would break.
#include "moc_SettingsTabConnection.cpp"
