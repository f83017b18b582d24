#include "presentation/UI/SettingsTabExtentedInRH.h"

#include "delegate/ReceiverWatch.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountNameIdentity.h"
#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/WebLinks.h"
#include "service/DO_Repository.h"
#include "ui_SettingsTabExtentedInRH.h"

#include "UiTools/SessionIds.h"
#include "UiTools/WebAddresses.h"
#include "UiTools/WidgetText.h"

#include <memory>

const char* const SettingsTabExtentedInRH::cFoundStyle =
    "border: 1px solid rgb(161,207,6); padding-left: 5px; padding-right: 5px; color: rgb( 57,58,66);";
const char* const SettingsTabExtentedInRH::cNotFoundStyle =
    "border: 1px solid rgb(240,170,0); padding-left: 5px; padding-right: 5px; color: rgb( 57,58,66);";

SettingsTabExtentedInRH::SettingsTabExtentedInRH(application::service::DO_Repository& repository, QWidget* parent)
    : SettingsTabBase<Ui::SettingsTabExtentedInRH>(repository, parent)
{
  setup();
}

SettingsTabExtentedInRH::~SettingsTabExtentedInRH() { disconnect_all(); }

void SettingsTabExtentedInRH::setup()
{
  // Filled before the field is connected, so that the fill starts no
  // look-up of its own; the one look-up follows.
  prefillRequestSupportGroupBox();
  bindEvents();
  updateDynamicViews();
}

void SettingsTabExtentedInRH::bindEvents()
{
  QObject::connect(ui->pushButtonCompanyIDFAQLink, &QPushButton::clicked, this,
                   &SettingsTabExtentedInRH::onLinkCompanyIdFAQClicked, Qt::UniqueConnection);
  QObject::connect(ui->lineEditSupporterID, &QLineEdit::textChanged, this,
                   &SettingsTabExtentedInRH::onCompanyIdChanged, Qt::UniqueConnection);
}

void SettingsTabExtentedInRH::prefillRequestSupportGroupBox()
{
  const SmartPtr<application::dm::Configuration> config = objects()->instance<application::dm::Configuration>();
  ui->lineEditSupporterID->setText(tools::formatCompanyIDforUI(config->getPreferedCompanyAccount()));
  ui->checkBoxPrintForSupportRequest->setChecked(config->getPrintKeyForSupportRequest());
}

void SettingsTabExtentedInRH::prefillView() { prefillRequestSupportGroupBox(); }

void SettingsTabExtentedInRH::overtake() { overtakeFromRequestSupportGroupBox(); }

void SettingsTabExtentedInRH::overtakeFromRequestSupportGroupBox()
{
  std::string id = tools::getText(ui->lineEditSupporterID);
  tools::extractRawCompanyID(&id);
  const SmartPtr<application::dm::Configuration> config = objects()->instance<application::dm::Configuration>();
  config->setPreferedCompanyAccount(id);
  config->setPrintKeyForSupportRequest(ui->checkBoxPrintForSupportRequest->isChecked());
}

void SettingsTabExtentedInRH::updateDynamicViews()
{
  // Every change makes the answers of earlier look-ups stale, also when
  // the new text is no ID and starts none.
  const std::uint64_t lookup = ++mLookup;
  std::string id = tools::getText(ui->lineEditSupporterID);
  if (!tools::extractRawCompanyID(&id)) {
    resetCompanySpecificViews(hx::NoError);
    return;
  }
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  objects()->findCompanyAccountFromCompanyAccountNameIdentity(
      application::dm::CompanyAccountNameIdentity(id),
      [this, watch, lookup](const SmartPtr<application::dm::DomainObject>& found) {
        if (!watch->isLive() || lookup != mLookup) return;
        const SmartPtr<application::dm::CompanyAccount> account =
            application::dm::checkedCast<application::dm::CompanyAccount>(found);
        if (account)
          setCompanySpecificViews(account);
        else
          resetCompanySpecificViews(hx::sl_WrongType);
      },
      [this, watch, lookup](hx::ErrorID error) {
        if (watch->isLive() && lookup == mLookup) resetCompanySpecificViews(error);
      });
}

void SettingsTabExtentedInRH::setCompanySpecificViews(const SmartPtr<application::dm::CompanyAccount>& account)
{
  ui->companyName->setText(QString::fromUtf8(account->name().c_str()));
  tools::setText(ui->companyMail, account->email());
  ui->lineEditSupporterID->setStyleSheet(QLatin1String(cFoundStyle));
  ::service::ServiceRepository* registry = services();
  ui->labelCompanyLogo->setEmailAddress(account->companyAccountNameIdentity().name(),
                                        registry ? getS3BucketUrl(*registry) : QString(), registry,
                                        tools::createLinkForDefaultCompanyImage());
}

void SettingsTabExtentedInRH::resetCompanySpecificViews(hx::ErrorID)
{
  ui->lineEditSupporterID->setStyleSheet(QLatin1String(cNotFoundStyle));
  ui->companyName->setText(QString());
  tools::clearText(ui->companyMail);
  ui->labelCompanyLogo->setEmailAddress(std::string(), QString(), services(),
                                        tools::createLinkForDefaultCompanyImage());
}

void SettingsTabExtentedInRH::onCompanyIdChanged(const QString&) { updateDynamicViews(); }

void SettingsTabExtentedInRH::onLinkCompanyIdFAQClicked()
{
  if (::service::ServiceRepository* registry = services()) openLinkForFAQ(tools::COMPANY_ID_AND_LINKS, *registry);
}

bool SettingsTabExtentedInRH::hide()
{
  const bool wasVisible = isVisible();
  QWidget::hide();
  return wasVisible;
}

// Compiled here, after the foundation's signal headers, whose emit the Qt
// keyword of the same name would break.
#include "moc_SettingsTabExtentedInRH.cpp"
