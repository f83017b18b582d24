#include "presentation/UI/SettingsDialogSkeleton.h"

#include "ui_SettingsBaseDialog.h"

#include "UiTools/StyleSheets.h"

#include <QDialog>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QStackedWidget>

void SettingsDialogSkeleton::setupWindow(QDialog& dialog)
{
  dialog.setModal(true);
  dialog.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
}

void SettingsDialogSkeleton::setupLook(Ui::SettingsBaseDialog& form, int listPixelSize)
{
  form.pushButtonOkay->setAttribute(Qt::WA_LayoutUsesWidgetRect);
  tools::setPixelSizeTo(form.pushButtonOkay, 14);
  tools::setPixelSizeTo(form.listViewOptions, listPixelSize);
}

void SettingsDialogSkeleton::addPage(Ui::SettingsBaseDialog& form, QWidget* page, const QString& name)
{
  form.stackedWidgetOptions->addWidget(page);
  auto* item = new QListWidgetItem(name, form.listViewOptions);
  item->setTextAlignment(Qt::AlignRight);
  QFont font = item->font();
  font.setPixelSize(14);
  item->setFont(font);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

void SettingsDialogSkeleton::selectRow(Ui::SettingsBaseDialog& form, int row)
{
  form.listViewOptions->setCurrentRow(row, QItemSelectionModel::Select | QItemSelectionModel::Current);
}

int SettingsDialogSkeleton::showPageOf(Ui::SettingsBaseDialog& form, QListWidgetItem* current,
                                       QListWidgetItem* previous)
{
  QListWidgetItem* shown = current ? current : previous;
  const int row = form.listViewOptions->row(shown);
  form.stackedWidgetOptions->setCurrentIndex(row);
  return row;
}
