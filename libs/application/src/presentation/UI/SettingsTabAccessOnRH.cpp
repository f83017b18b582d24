#include "presentation/UI/SettingsTabAccessOnRH.h"

#include "domainmodel/ComputerIdentity.h"
#include "domainmodel/Configuration.h"
#include "presentation/UI/NRVbasicDialog.h"
#include "service/DO_Repository.h"
#include "ui_SettingsTabAccessOnRH.h"

#include "UiTools/StyleSheets.h"
#include "UiTools/WidgetText.h"

#include <QColor>

// The page has no meta-object of its own: tr translates in the context of
// QWidget.

SettingsTabAccessOnRH::SettingsTabAccessOnRH(application::service::DO_Repository& repository, QWidget* parent)
    : SettingsTabBase<Ui::SettingsTabAccessOnRH>(repository, parent)
{
  setAllowRemoteAccessCheckboxStatus();
  setComputerName();
  setRemoteAccessPW();
  setSettingsPWCheckboxStatus();
  setSettingsPW();
}

SettingsTabAccessOnRH::~SettingsTabAccessOnRH() { disconnect_all(); }

void SettingsTabAccessOnRH::setAllowRemoteAccessCheckboxStatus()
{
  ui->checkBoxRemoteAccess->setChecked(objects()->instance<application::dm::Configuration>()->getAllowRemoteAccess());
}

void SettingsTabAccessOnRH::setComputerName()
{
  tools::setText(ui->labelID, objects()->instance<application::dm::Configuration>()->getComputerIdentity().name());
}

void SettingsTabAccessOnRH::setRemoteAccessPW()
{
  const std::string password = objects()->instance<application::dm::Configuration>()->getComputerAccessPassword();
  tools::setText(ui->lineEditPasswordAccess, password);
  tools::setText(ui->lineEditPasswordAccessConfirm, password);
}

void SettingsTabAccessOnRH::setSettingsPWCheckboxStatus()
{
  ui->checkBoxUseSettingsPW->setChecked(
      objects()->instance<application::dm::Configuration>()->passwordForSettingsDialogRequested());
}

void SettingsTabAccessOnRH::setSettingsPW()
{
  const std::string password = objects()->instance<application::dm::Configuration>()->getSettingsAccessPassword();
  tools::setText(ui->lineEditPasswordSettings, password);
  tools::setText(ui->lineEditPasswortSettingsConfirm, password);
}

void SettingsTabAccessOnRH::overtake()
{
  overtakeAllowRemoteAccess();
  overtakeRemoteAccessPW();
  overtakeSettingsPW();
  overtakeEnableSettingsPW();
}

void SettingsTabAccessOnRH::overtakeAllowRemoteAccess()
{
  objects()->instance<application::dm::Configuration>()->setAllowRemoteAccess(ui->checkBoxRemoteAccess->isChecked());
}

void SettingsTabAccessOnRH::overtakeRemoteAccessPW()
{
  objects()->instance<application::dm::Configuration>()->setComputerAccessPassword(
      tools::getText(ui->lineEditPasswordAccess));
}

void SettingsTabAccessOnRH::overtakeSettingsPW()
{
  objects()->instance<application::dm::Configuration>()->setSettingsAccessPassword(
      tools::getText(ui->lineEditPasswordSettings));
}

void SettingsTabAccessOnRH::overtakeEnableSettingsPW()
{
  objects()->instance<application::dm::Configuration>()->setEnablePasswordForSettingsDialog(
      ui->checkBoxUseSettingsPW->isChecked());
}

bool SettingsTabAccessOnRH::passwordConfirmed()
{
  const bool accessDiffers =
      tools::getText(ui->lineEditPasswordAccess) != tools::getText(ui->lineEditPasswordAccessConfirm);
  const bool settingsDiffers =
      tools::getText(ui->lineEditPasswordSettings) != tools::getText(ui->lineEditPasswortSettingsConfirm);
  QLineEdit* const fields[] = {ui->lineEditPasswordAccess, ui->lineEditPasswordAccessConfirm,
                               ui->lineEditPasswordSettings, ui->lineEditPasswortSettingsConfirm};
  for (QLineEdit* field : fields) tools::setBorderColorByPalette(field, QColor(QLatin1String(cGrey)));
  QString message;
  if (accessDiffers) {
    message = tr("Das Zugriffspasswort und das Bestätigungspasswort sind nicht identisch.");
    for (QLineEdit* field : {fields[0], fields[1]}) tools::setBorderColorByPalette(field, QColor(QLatin1String(cRed)));
  }
  if (settingsDiffers) {
    message = accessDiffers
                  ? tr("Zugriffs- und Einstellungspasswort stimmen nicht mit dem jeweiligen Bestätigungspasswort "
                       "überein.")
                  : tr("Das Einstellungspasswort und das Bestätigungspasswort sind nicht identisch.");
    for (QLineEdit* field : {fields[2], fields[3]}) tools::setBorderColorByPalette(field, QColor(QLatin1String(cRed)));
  }
  if (!accessDiffers && !settingsDiffers) return true;
  NRVbasicDialog::showInfoDialog(this, NRVbasicDialog::LabelError, tr("Das Passwort wurde nicht bestätigt."), message,
                                 NRVbasicDialog::Callback());
  return false;
}
