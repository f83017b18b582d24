#pragma once
// ProgressDialogOwner: what the two owners of a download's progress dialog
// share: the dialog (made hidden, with maximum 100 and the information
// picture), showing it, and closing it once. The owner keeps the dialog's
// receiver, which the dialog only points to, and must outlive the dialog;
// stop in the destructor sees to that.
//
// Once the dialog is gone (stop, a value at or above the maximum, a cancel)
// dialog() is null and the calls do nothing. Main thread only.
#include <QPointer>
#include <QString>

class NRVbasicDialog;
class QWidget;
class ifProgressBar;

class ProgressDialogOwner {
public:
  ProgressDialogOwner(QWidget* parent, const QString& title, const QString& text, ifProgressBar* receiver);
  ~ProgressDialogOwner();
  ProgressDialogOwner(const ProgressDialogOwner&) = delete;
  ProgressDialogOwner& operator=(const ProgressDialogOwner&) = delete;

  void showDialog();
  // Moves the bar; at 100 or more the dialog closes itself.
  void setValue(int percent);
  // Closes the dialog if it is still there; a second call does nothing.
  void stop();
  NRVbasicDialog* dialog() const;

private:
  QPointer<NRVbasicDialog> mDialog;
};
