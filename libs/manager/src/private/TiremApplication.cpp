#include "private/TiremApplication.h"

#include <QGuiApplication>
#include <QSessionManager>

namespace hx {

TiremApplication::TiremApplication(const std::string& applicationName)
    : QApplication(qtArgc(), qtArgv()), TiremApplicationBase(applicationName)
{
  QApplication::setQuitOnLastWindowClosed(false);
#if QT_CONFIG(sessionmanager)
  QObject::connect(static_cast<QGuiApplication*>(this), &QGuiApplication::commitDataRequest,
                   static_cast<QApplication*>(this), [this](QSessionManager& manager) { commitData(manager); },
                   Qt::DirectConnection);
#endif
}

TiremApplication::~TiremApplication() = default;

void TiremApplication::commitData(QSessionManager&) { TiremApplicationBase::commitData(); }

}  // namespace hx
