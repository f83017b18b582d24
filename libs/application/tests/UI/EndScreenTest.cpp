// The end screen hands the end-of-session page to the browser with the
// language and operating-system parameters, only for web addresses, and
// tells the state machine once that it is done, also when nothing could be
// opened.
#include "support/DialogTesting.h"

#include "domainmodel/values/SplashScreenUrlValue.h"
#include "domainmodel/values/Url.h"
#include "presentation/applet/AppEventName.h"
#include "presentation/applet/EventBus.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/AppletTesting.h"

#include "presentation/UI/EndScreen.h"
#include "UrlCapture.h"

#include <QUrlQuery>

#include <memory>

namespace {

using namespace application::testing;
using application::dm::SplashScreenUrlValue;

SplashScreenUrlValue splash(const std::string& address)
{
  return SplashScreenUrlValue(application::dm::Url(sl::Url(address)), hx::Point(800, 600), 3);
}

QStringList texts(const QList<QUrl>& urls)
{
  QStringList all;
  for (const QUrl& url : urls) all << url.toString();
  return all;
}

struct EndWorld {
  EndWorld() : repository(application::service::DO_Repository::createIsolated_Repository(&services)) {}
  ::service::ServiceRepository services;
  std::unique_ptr<application::service::DO_Repository> repository;
  application::EventBus bus{20};
  Probe probe{bus};
  norvale::testing::UrlCapture capture{{QStringLiteral("smb"), QStringLiteral("javascript")}};
  int closeViews() const
  {
    int count = 0;
    for (int type : probe.seen) count += type == application::CLOSE_VIEW_EVENT;
    return count;
  }
};

TEST(EndScreen, OpensTheSplashPageWithLanguageAndSystemAndClosesTheViewOnce)
{
  inDialogApplication([] {
    EndWorld w;
    {
      EndScreen screen(*w.repository, w.bus);
      screen.createAndShow(splash("https://ende.norvale.test:8443/danke/seite"));
      EXPECT_EQ(w.closeViews(), 0) << "queued for the bus, not inside the call";
      letRun();
      EXPECT_EQ(w.closeViews(), 1);
      screen.createAndShow(splash("https://ende.norvale.test:8443/danke/seite"));
      letRun();
      EXPECT_EQ(w.closeViews(), 1) << "only the object's first event";
    }
    const QString expected = QStringLiteral("https://ende.norvale.test:8443/danke/seite?langid=de-DE&bs=mac_osx");
    EXPECT_EQ(texts(w.capture.urls()), (QStringList{expected, expected}));
  });
  inDialogApplication(
      [] {
        EndWorld w;
        EndScreen screen(*w.repository, w.bus);
        // The address's text names the scheme's port as the value holds it.
        screen.createAndShow(splash("http://ende.norvale.test/x"));
        letRun();
        EXPECT_EQ(texts(w.capture.urls()), QStringList{QStringLiteral("http://ende.norvale.test:80/x?langid=pt-BR&bs=mac_osx")});
      },
      "pt_BR.UTF-8");
}

TEST(EndScreen, AQueryOfThePageIsKeptAndTheParametersJoinIt)
{
  inDialogApplication([] {
    EndWorld w;
    EndScreen screen(*w.repository, w.bus);
    screen.createAndShow(splash("https://127.0.0.1:8443/ende?x=1"));
    letRun();
    ASSERT_EQ(w.capture.urls().size(), 1);
    const QUrl opened = w.capture.urls().front();
    EXPECT_EQ(opened.path(), QStringLiteral("/ende"));
    EXPECT_EQ(QUrlQuery(opened).queryItems(),
              (QList<QPair<QString, QString>>{{"x", "1"}, {"langid", "de-DE"}, {"bs", "mac_osx"}}));
    EXPECT_EQ(w.closeViews(), 1);
  });
}

TEST(EndScreen, OtherSchemesAndAnEmptyAddressOpenNothingButStillCloseTheView)
{
  inDialogApplication([] {
    for (const char* address : {"file:///etc/passwd", "smb://server/share/seite", "javascript:x", ""}) {
      SCOPED_TRACE(address);
      EndWorld w;
      EndScreen screen(*w.repository, w.bus);
      screen.createAndShow(std::string(address).empty() ? SplashScreenUrlValue() : splash(address));
      letRun();
      EXPECT_TRUE(w.capture.urls().isEmpty());
      EXPECT_EQ(w.closeViews(), 1);
    }
  });
}

}  // namespace
