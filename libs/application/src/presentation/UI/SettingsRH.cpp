#include "presentation/UI/SettingsRH.h"

#include "delegate/ReceiverWatch.h"
#include "domainmodel/Configuration.h"
#include "log/FullLog.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "TextConversion.h"

#include "presentation/UI/NRVbasicDialog.h"
#include "presentation/UI/ServiceRestart.h"
#include "presentation/UI/SettingsDialogSkeleton.h"
#include "presentation/UI/SettingsTabAccessOnRH.h"
#include "presentation/UI/SettingsTabConnection.h"
#include "presentation/UI/SettingsTabExtentedInRH.h"
#include "presentation/UI/SettingsTabSupportInRH.h"
#include "ui_SettingsBaseDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include <memory>

void SettingsRH::createAndShow(application::service::DO_Repository& repository, QWidget* parent)
{
  auto* dialog = new SettingsRH(repository, parent);
  dialog->setVisible(true);
  dialog->activateWindow();
  dialog->raise();
}

SettingsRH::SettingsRH(application::service::DO_Repository& repository, QWidget* parent)
    : QDialog(parent), application::DM_AccessTools(&repository), mTabs(repository)
{
  setup(this);
}

SettingsRH::~SettingsRH() { disconnect_all(); }

void SettingsRH::setup(QWidget* dialog)
{
  setupWidget(dialog);
  setupUI();
  connection();
}

void SettingsRH::setupWidget(QWidget*) { SettingsDialogSkeleton::setupWindow(*this); }

void SettingsRH::setupUI()
{
  if (ui) return;
  ui.reset(new Ui::SettingsBaseDialog);
  ui->setupUi(this);
  SettingsDialogSkeleton::setupLook(*ui, 14);
  const boost::function<void()> apply = [this] { applyFromPage(); };
  addTab(new SettingsTabAccessOnRH(*objects(), this), tr("Zugriff"));
  addTab(new SettingsTabConnection(*objects(), this, apply, true), tr("Verbindung"));
  addTab(new SettingsTabSupportInRH(*objects(), this, apply, true), tr("Service"));
  addTab(new SettingsTabExtentedInRH(*objects(), this), tr("Erweitert"));
  SettingsDialogSkeleton::selectRow(*ui, 0);
}

void SettingsRH::connection()
{
  QObject::connect(ui->pushButtonOkay, &QPushButton::clicked, this, &SettingsRH::onPushButtonOkayClicked);
  QObject::connect(this, &QDialog::finished, this, &SettingsRH::onFinished);
}

void SettingsRH::addTab(SettingsTab* tab, const QString& name)
{
  mTabs.push_back(tab);
  SettingsDialogSkeleton::addPage(*ui, tab->widget(), name);
}

void SettingsRH::overtake() { mTabs.overtake(); }

bool SettingsRH::needReconnect() const { return mTabs.needReconnect(); }

bool SettingsRH::passwordConfirmed() { return mTabs.passwordConfirmed(); }

void SettingsRH::applyFromPage()
{
  if (!passwordConfirmed()) {
    showAccessPage();
    return;
  }
  overtake();
}

void SettingsRH::showAccessPage()
{
  SettingsDialogSkeleton::selectRow(*ui, 0);
  ui->stackedWidgetOptions->setCurrentIndex(0);
}

void SettingsRH::onPushButtonOkayClicked()
{
  if (!passwordConfirmed()) {
    showAccessPage();
    return;
  }
  if (needReconnect()) {
    const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
    NRVbasicDialog::showYesNoDialog(
        this, QCoreApplication::translate("QObject", "Einstellungen geändert"),
        NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelWarning),
        QCoreApplication::translate("QObject",
                                    "Um die geänderten Einstellungen zu übernehmen, muss der Daroza-Vevo neu gestartet "
                                    "werden.<br>Jetzt neu starten?",
                                    "RequestRestart"),
        [this, watch] {
          if (watch->isLive()) onRestartAccepted();
        },
        [this, watch] {
          if (watch->isLive()) onRestartDenied();
        },
        nullptr, QString());
    return;
  }
  overtake();
  done(1);
}

void SettingsRH::onRestartAccepted()
{
  overtake();
  restartService();
  done(1);
}

void SettingsRH::onRestartDenied() { done(1); }

void SettingsRH::restartService()
{
  objects()->instance<application::dm::Configuration>()->sync();
  ServiceRestart::start(services(), this, getThreadInfo(),
                        [this](hx::ErrorID error, long processId) { onRestartProcessResult(error, processId); });
}

void SettingsRH::onRestartProcessResult(hx::ErrorID error, long)
{
  if (error == hx::NoError) return;
  HX_LOG(hx::LogError) << "ServiceRestart Problem - " << hx::toString<hx::ErrorID>(error);
}

void SettingsRH::changePage(QListWidgetItem* current, QListWidgetItem* previous)
{
  SettingsDialogSkeleton::showPageOf(*ui, current, previous);
}

void SettingsRH::onFinished(int) { deleteLater(); }

void SettingsRH::closeEvent(QCloseEvent* event)
{
  deleteLater();
  event->accept();
}

// Compiled here, after the foundation's signal headers, whose emit the Qt
// keyword of the same name would break.
#include "moc_SettingsRH.cpp"
