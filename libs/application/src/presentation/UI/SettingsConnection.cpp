#include "presentation/UI/SettingsConnection.h"

#include "delegate/bind_w_args.h"
#include "presentation/UI/SettingsDialogSkeleton.h"
#include "presentation/UI/SettingsTabConnection.h"
#include "presentation/UI/SettingsTabSupportInRH.h"
#include "threading/Post.h"
#include "ui_SettingsBaseDialog.h"

#include <QCloseEvent>
#include <QStackedWidget>

SettingsConnection* SettingsConnection::createAndShow(application::service::DO_Repository& repository,
                                                      QWidget* parent, const boost::function<void()>& onChanged)
{
  auto* dialog = new SettingsConnection(repository, parent, onChanged);
  dialog->setVisible(true);
  dialog->showTab(0);
  return dialog;
}

SettingsConnection::SettingsConnection(application::service::DO_Repository& repository, QWidget* parent,
                                       const boost::function<void()>& onChanged)
    : QDialog(parent), application::DM_AccessTools(&repository), mOnChanged(onChanged)
{
  setup(this);
}

SettingsConnection::~SettingsConnection() { disconnect_all(); }

void SettingsConnection::setup(QWidget* dialog)
{
  setupWidget(dialog);
  setupUI();
  connection();
}

void SettingsConnection::setupWidget(QWidget*) { SettingsDialogSkeleton::setupWindow(*this); }

void SettingsConnection::setupUI()
{
  if (ui) return;
  ui.reset(new Ui::SettingsBaseDialog);
  ui->setupUi(this);
  SettingsDialogSkeleton::setupLook(*ui, 12);
  const boost::function<void()> apply = [this] { onOvertakeClicked(); };
  mConnectionTab.reset(new SettingsTabConnection(*objects(), this, apply, true));
  addTab(mConnectionTab.get(), tr("Verbindung"));
  mServiceTab.reset(new SettingsTabSupportInRH(*objects(), this, apply, true));
  addTab(mServiceTab.get(), tr("Service"));
  showTab(0);
}

void SettingsConnection::connection()
{
  QObject::connect(ui->pushButtonOkay, &QPushButton::clicked, this, &SettingsConnection::onPushButtonOkayClicked);
  QObject::connect(this, &QDialog::finished, this, &SettingsConnection::onFinished);
}

void SettingsConnection::addTab(SettingsTab* tab, const QString& name)
{
  SettingsDialogSkeleton::addPage(*ui, tab->widget(), name);
}

void SettingsConnection::showTab(int index)
{
  SettingsDialogSkeleton::selectRow(*ui, index);
  ui->stackedWidgetOptions->setCurrentIndex(index);
}

void SettingsConnection::onOvertakeClicked()
{
  mConnectionTab->overtake();
  mServiceTab->overtake();
}

void SettingsConnection::onPushButtonOkayClicked()
{
  onOvertakeClicked();
  // Both are asked.
  const bool connectionChanged = mConnectionTab->hasChangedDataWhichRequiresReconnect();
  const bool serviceChanged = mServiceTab->hasChangedDataWhichRequiresReconnect();
  if ((connectionChanged || serviceChanged) && mOnChanged)
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(mOnChanged)));
  done(1);
}

void SettingsConnection::changePage(QListWidgetItem* current, QListWidgetItem* previous)
{
  const int row = SettingsDialogSkeleton::showPageOf(*ui, current, previous);
  if (row >= 0) SettingsDialogSkeleton::selectRow(*ui, row);
}

void SettingsConnection::onFinished(int) { deleteLater(); }

void SettingsConnection::closeEvent(QCloseEvent* event)
{
  deleteLater();
  event->accept();
}

// Compiled here, after the foundation's signal headers, whose emit the Qt
// keyword of the same name would break.
#include "moc_SettingsConnection.cpp"
