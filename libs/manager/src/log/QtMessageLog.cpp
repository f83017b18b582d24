#include "log/QtMessageLog.h"

#include "log/FullLog.h"

#include <QString>

namespace hx {

void logQtMessage(QtMsgType type, const char* text)
{
  if (type != QtCriticalMsg && type != QtFatalMsg) return;
  FullLog line(LogError);
  // A null text sets the stream's failure state, so the line feed is left out too.
  line.stream() << "Qt: " << text << '\n';
}

void logQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
  logQtMessage(type, text.toUtf8().constData());
}

}  // namespace hx
