#pragma once
// The receiver of an input or password dialog (NRVbasicDialog::input,
// createAndShowInputPassword...): ok is true for "OK" and false for
// "Abbrechen", text the field's content, checked the state of the dialog's
// check box (false without one). Escape tells it nothing. Not owned by the
// dialog. Main thread.
#include <QObject>

class QString;

class ifNRVdialogResponseInput : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  virtual void response(bool ok, const QString& text, bool checked) = 0;
};
