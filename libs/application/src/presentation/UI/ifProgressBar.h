#pragma once
// The receiver of a progress dialog (NRVbasicDialog::progressCreate): told
// when the user cancels it ("Abbrechen" or Escape). Not owned by the
// dialog; the caller keeps it alive while the dialog is open. Main thread.
#include <QObject>

class ifProgressBar : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  virtual void onKiller() = 0;
};
