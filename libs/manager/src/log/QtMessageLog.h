#pragma once
// Qt's own messages in the log: critical and fatal messages become LogError
// lines "Qt: <text>"; debug, info and warning messages are ignored. The
// handler returns normally for fatal messages too (Qt then ends the process
// itself). Install it with qInstallMessageHandler(hx::logQtMessage).
#include <QtCore/qlogging.h>

class QString;

namespace hx {

// A null text leaves the line at its label and "Qt: ".
void logQtMessage(QtMsgType type, const char* text);
// The form Qt's message handler has.
void logQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text);

}  // namespace hx
