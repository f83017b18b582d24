#include "applet/ProgressDialogOwner.h"

#include "presentation/UI/NRVbasicDialog.h"

ProgressDialogOwner::ProgressDialogOwner(QWidget* parent, const QString& title, const QString& text,
                                         ifProgressBar* receiver)
    : mDialog(NRVbasicDialog::progressCreate(parent, title, NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelInfo),
                                             text, receiver, 100))
{
}

ProgressDialogOwner::~ProgressDialogOwner() { stop(); }

void ProgressDialogOwner::showDialog()
{
  if (mDialog) mDialog->show();
}

void ProgressDialogOwner::setValue(int percent)
{
  if (mDialog) NRVbasicDialog::progressSet(mDialog.data(), percent);
}

void ProgressDialogOwner::stop()
{
  if (!mDialog) return;
  NRVbasicDialog::progressClose(mDialog.data());
  mDialog.clear();
}

NRVbasicDialog* ProgressDialogOwner::dialog() const { return mDialog.data(); }
