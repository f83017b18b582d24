#pragma once
// SettingsDialogSkeleton: the steps that every settings dialog built on the
// common form (page list at the left, page stack at the right, OK below)
// takes alike: its window set-up, the look given after the pages are made,
// adding one page, and showing the page of a list row. The dialogs call
// these from their own operations.
//
// Main thread only.
class QDialog;
class QListWidgetItem;
class QString;
class QWidget;

namespace Ui {
class SettingsBaseDialog;
}

class SettingsDialogSkeleton {
public:
  // Modal; a window with title and close button only.
  static void setupWindow(QDialog& dialog);
  // The OK button's layout attribute and font, the list's font (14, or 12
  // in the connection settings dialog).
  static void setupLook(Ui::SettingsBaseDialog& form, int listPixelSize);
  // The page's widget into the stack and a list row named `name`.
  static void addPage(Ui::SettingsBaseDialog& form, QWidget* page, const QString& name);
  // Makes the row current (select and make current).
  static void selectRow(Ui::SettingsBaseDialog& form, int row);
  // Shows the page of the current row, or of the previous one when the
  // current is null; the row shown.
  static int showPageOf(Ui::SettingsBaseDialog& form, QListWidgetItem* current, QListWidgetItem* previous);
};
