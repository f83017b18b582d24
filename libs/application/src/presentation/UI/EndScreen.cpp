// The framework headers come before Qt's, whose "emit" macro would rewrite
// their signals.
#include "domainmodel/values/SplashScreenUrlValue.h"
#include "log/FullLog.h"
#include "presentation/applet/AppEvent.h"
#include "presentation/applet/AppEventName.h"
#include "transport/Url.h"

#include "presentation/UI/EndScreen.h"
#include "presentation/UI/WebLinks.h"

#include <QDesktopServices>
#include <QUrl>
#include <QUrlQuery>

EndScreen::EndScreen(application::service::DO_Repository& repository, application::EventBus& bus)
    : application::DM_AccessTools(&repository), application::EventBusEndpoint(bus, cEventHistory)
{
}

EndScreen::~EndScreen() { disconnect_all(); }

void EndScreen::createAndShow(const application::dm::SplashScreenUrlValue& splash)
{
  const std::string address = splash.url().toString();
  QUrl url(QString::fromStdString(address));
  const QString scheme = url.scheme().toLower();
  if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
    // The page may bring a query of its own; the two parameters join it.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("langid"), systemLangid());
    query.addQueryItem(QStringLiteral("bs"), QString::fromLatin1(cPagesOsName));
    url.setQuery(query);
    QDesktopServices::openUrl(url);
  } else {
    HX_LOG(hx::LogError) << "EndScreen: end page not opened, no web address: " << address;
  }
  postCloseViewEvent();
}

void EndScreen::postCloseViewEvent()
{
  post2EventBusIfVeryFirstEvent(application::AppEvent<application::CLOSE_VIEW_EVENT>::create());
}
