#pragma once
// The receiver of a three-button dialog (NRVbasicDialog::threeButton with a
// receiver): 1 for the first button, 2 for the second, 3 for the third.
// Escape tells it nothing. Not owned by the dialog. Main thread.
#include <QObject>

class ifNRVdialogResponse3Button : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  virtual void response(int answer) = 0;
};
