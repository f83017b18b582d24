#include "presentation/UI/EmoticonPushButton.h"

EmoticonPushButton::EmoticonPushButton(QWidget* parent) : QPushButton(parent) {}

void EmoticonPushButton::clicks() { Q_EMIT clicker(this); }
