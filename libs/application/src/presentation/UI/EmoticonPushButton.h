#pragma once
// EmoticonPushButton: one button of the emoticon panel; a click emits
// clicker with the button itself, so that the panel learns which emoticon
// was picked. Main thread.
#include <QPushButton>

class EmoticonPushButton : public QPushButton {
  Q_OBJECT

public:
  explicit EmoticonPushButton(QWidget* parent = nullptr);

Q_SIGNALS:
  void clicker(EmoticonPushButton* me);

public Q_SLOTS:
  void clicks();
};
