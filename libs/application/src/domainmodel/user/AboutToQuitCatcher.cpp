// The foundation's signal headers name a member "emit", which Qt's
// keyword macro would rewrite: they come before the first Qt header.
#include "domainmodel/user/LoggedOnUser.h"
#include "log/FullLog.h"

#include "domainmodel/user/AboutToQuitCatcher.h"
#include "domainmodel/user/LifeSignOfUser.h"

#include <QCoreApplication>

namespace application::dm {

AboutToQuitCatcher::AboutToQuitCatcher(LoggedOnUser* user) : QObject(nullptr), mUser(user)
{
  HX_LOG(hx::LogProfile) << "aboutToQuit: connect to signal";
  if (QCoreApplication* app = QCoreApplication::instance())
    mConnected = static_cast<bool>(
        connect(app, &QCoreApplication::aboutToQuit, this, &AboutToQuitCatcher::onAboutToQuit, Qt::AutoConnection));
}

AboutToQuitCatcher::~AboutToQuitCatcher() = default;

void AboutToQuitCatcher::onAboutToQuit()
{
  HX_LOG(hx::LogProfile) << "aboutToQuit: got the signal - set subLifeSign of loggedOnUser to 'LoggedOff'";
  mUser->changeSubLifeSignAfterReceivingAboutToQuitSignal(LoggedOff);
}

}  // namespace application::dm
