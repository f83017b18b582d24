#include "presentation/UI/SettingsAdHoc.h"

#include "presentation/UI/SettingsDialogSkeleton.h"
#include "presentation/UI/SettingsTabConnection.h"
#include "presentation/UI/SettingsTabSupportInRH.h"
#include "ui_SettingsBaseDialog.h"

#include <QCloseEvent>

void SettingsAdHoc::createAndShow(application::service::DO_Repository& repository, QWidget* parent)
{
  (new SettingsAdHoc(repository, parent))->setVisible(true);
}

SettingsAdHoc::SettingsAdHoc(application::service::DO_Repository& repository, QWidget* parent)
    : QDialog(parent), application::DM_AccessTools(&repository), mTabs(repository)
{
  setup(this);
}

SettingsAdHoc::~SettingsAdHoc() { disconnect_all(); }

void SettingsAdHoc::setup(QWidget* dialog)
{
  setupWidget(dialog);
  setupUI();
  connection();
}

void SettingsAdHoc::setupWidget(QWidget*) { SettingsDialogSkeleton::setupWindow(*this); }

void SettingsAdHoc::setupUI()
{
  if (ui) return;
  ui.reset(new Ui::SettingsBaseDialog);
  ui->setupUi(this);
  const boost::function<void()> apply = [this] { overtake(); };
  addTab(new SettingsTabConnection(*objects(), this, apply, false), tr("Verbindung"));
  addTab(new SettingsTabSupportInRH(*objects(), this, apply, false), tr("Service"));
  SettingsDialogSkeleton::setupLook(*ui, 14);
  SettingsDialogSkeleton::selectRow(*ui, 0);
}

void SettingsAdHoc::connection()
{
  QObject::connect(ui->pushButtonOkay, &QPushButton::clicked, this, &SettingsAdHoc::onPushButtonOkayClicked);
  QObject::connect(this, &QDialog::finished, this, &SettingsAdHoc::onFinished);
}

void SettingsAdHoc::addTab(SettingsTab* tab, const QString& name)
{
  mTabs.push_back(tab);
  SettingsDialogSkeleton::addPage(*ui, tab->widget(), name);
}

void SettingsAdHoc::overtake() { mTabs.overtake(); }

void SettingsAdHoc::onPushButtonOkayClicked()
{
  mTabs.overtake();
  done(1);
}

bool SettingsAdHoc::needReconnect() const { return mTabs.needReconnect(); }

void SettingsAdHoc::changePage(QListWidgetItem* current, QListWidgetItem* previous)
{
  SettingsDialogSkeleton::showPageOf(*ui, current, previous);
}

void SettingsAdHoc::onFinished(int) { deleteLater(); }

void SettingsAdHoc::closeEvent(QCloseEvent* event)
{
  deleteLater();
  event->accept();
}

// Compiled here, after the foundation's signal headers, whose emit the Qt
// keyword of the same name would break.
#include "moc_SettingsAdHoc.cpp"
