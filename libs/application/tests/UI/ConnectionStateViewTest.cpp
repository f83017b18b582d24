// The step strip's status line over the real configuration and the real
// connection wish (scripted server connection, an RPC link the test
// switches), offscreen with a real loop: what it shows and remembers and
// what it posts on the bus through a walk of connection changes, every
// message with its link, and what the links open.
#include "presentation/UI/ConnectionStateView.h"

#include "presentation/UI/ProxyNeedsAuth.h"
#include "presentation/UI/SettingsAdHoc.h"
#include "presentation/UI/SettingsConnection.h"
#include "presentation/UI/SettingsRH.h"

#include "presentation/applet/EventBus.h"
#include "presentation/applet/EventBusEndpoint.h"
#include "support/SettingsWorld.h"
#include "support/StatusArea.h"

#include "TextConversion.h"
#include "UrlCapture.h"
#include "time/LayerTimer.h"

#include <QLabel>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace application::testing;
using namespace application::dm;

// A participant of the bus that records the types of the events it sees.
class BusRecord : public application::EventBusEndpoint {
public:
  explicit BusRecord(application::EventBus& bus) : EventBusEndpoint(bus, 20) {}
  ~BusRecord() override { disconnect_all(); }
  void onEventBus(const boost::shared_ptr<QEvent>& event) override { seen.push_back(event->type()); }
  std::vector<int> seen;
};

// A strip set up on the world's repository and a bus of its own, with a
// participant that records what reaches the bus.
struct Strip {
  explicit Strip(SettingsWorld& world) : view(nullptr)
  {
    view.setup(*world.facade, bus);
    view.show();
    settle();
  }
  QLabel* icon() { return child<QLabel>(view, "labelOnlineStatusPixmap"); }
  QLabel* text() { return child<QLabel>(view, "labelOnlineStatusText"); }
  std::string plainText()
  {
    QTextDocument document;
    document.setHtml(text()->text());
    return document.toPlainText().toStdString();
  }
  int count(application::AppEventName name) const
  {
    int n = 0;
    for (int type : probe.seen) n += type == name;
    return n;
  }
  application::EventBus bus{20};
  BusRecord probe{bus};
  ConnectionStateView view;
};

std::string supportMessage(const char* name)
{
  return std::string("Der Verbindungsaufbau ist fehlgeschlagen. Bitte wenden Sie sich mit dem Fehlercode '") + name +
         "' an den norvale Support.";
}

// The targets of the text's links, as a rich-text label reads them.
QStringList anchorsOf(const QString& html)
{
  QTextDocument document;
  document.setHtml(html);
  QStringList targets;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isAnchor()) targets << it.fragment().charFormat().anchorHref();
  return targets;
}

template <class D>
int openWindows()
{
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<D*>(w) && w->isVisible()) ++n;
  return n;
}

TEST(ConnectionStateView, TheFormIsAFortyTwoPixelStrip)
{
  inProgram([] {
    SettingsWorld world;
    Strip s(world);
    EXPECT_EQ(s.view.objectName(), QStringLiteral("ConnectionStateView"));
    EXPECT_EQ(s.view.minimumSize(), QSize(340, 42));
    EXPECT_EQ(s.view.maximumSize(), QSize(16777215, 42));
    EXPECT_EQ(s.view.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(s.view.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(s.icon()->size(), QSize(16, 16));
    EXPECT_EQ(s.text()->font().pixelSize(), 12);
    EXPECT_EQ(static_cast<int>(s.text()->textInteractionFlags()), 13);
    EXPECT_EQ(s.text()->textFormat(), Qt::RichText);
    EXPECT_FALSE(s.text()->openExternalLinks()) << "links come back to the strip";
    EXPECT_TRUE(s.text()->wordWrap());
    EXPECT_EQ(s.view.statusText(), QStringLiteral("Verbindungsaufbau...")) << "without a blank";
  });
}

TEST(ConnectionStateView, ItsPictureTextMemoryAndEventsFollowTheConnection)
{
  struct Step {
    const char* what;
    std::function<void(SettingsWorld&, ConnectionStateView&)> act;
    const char* picture;
    std::string text;
    hx::ErrorID remembered;
    int errorsAdded;
    int successesAdded;
  };
  const std::string timeOut = supportMessage("sl_TimeOut");
  const std::string proxy = "Das Login oder Passwort für Proxy ist falsch. Bitte hier eingeben!";
  const std::string internet = "Es besteht keine Verbindung zum Internet. Prüfen Sie Ihre Netzwerkverbindung.";
  const Step steps[] = {
      {"offline, no error", [](SettingsWorld&, ConnectionStateView&) {}, "offline", "Verbindungsaufbau...",
       hx::NoError, 0, 0},
      {"connecting, no error", [](SettingsWorld& w, ConnectionStateView&) { w.config->setDesiredOnlineState(ONLINE); },
       "busy", "Verbindungsaufbau...", hx::NoError, 0, 0},
      {"connecting with another error, nothing remembered",
       [](SettingsWorld& w, ConnectionStateView&) { w.server->connecting(hx::sl_ServerOverload); }, "busy",
       "Verbindungsaufbau...", hx::NoError, 1, 0},
      {"failed", [](SettingsWorld& w, ConnectionStateView&) { w.server->fail(hx::sl_TimeOut); }, "offline", timeOut,
       hx::sl_TimeOut, 1, 0},
      {"the same error once more", [](SettingsWorld&, ConnectionStateView& v) { v.updateConnectionStateView(); },
       "offline", timeOut, hx::sl_TimeOut, 1, 0},
      {"connecting after a shown error keeps its message",
       [](SettingsWorld& w, ConnectionStateView&) { w.server->connecting(hx::sl_ServerOverload); }, "offline",
       timeOut, hx::sl_TimeOut, 1, 0},
      {"online without the server link", [](SettingsWorld& w, ConnectionStateView&) { w.server->succeed(); }, "busy",
       "Registrieren am Server ...", hx::sl_TimeOut, 0, 0},
      {"online with the server link", [](SettingsWorld& w, ConnectionStateView&) { w.rpc->setConnected(true); },
       "online", "Verbindungstest erfolgreich", hx::NoError, 0, 1},
      {"online again", [](SettingsWorld&, ConnectionStateView& v) { v.updateConnectionStateView(); }, "online",
       "Verbindungstest erfolgreich", hx::NoError, 0, 0},
      {"connecting after a success", [](SettingsWorld& w, ConnectionStateView&) { w.server->connecting(); }, "busy",
       "Verbindungsaufbau...", hx::NoError, 0, 0},
      {"online without an error between", [](SettingsWorld& w, ConnectionStateView&) { w.server->succeed(); },
       "online", "Verbindungstest erfolgreich", hx::NoError, 0, 0},
      {"failed with a link", [](SettingsWorld& w, ConnectionStateView&) { w.server->fail(hx::sl_WrongProxyCredentials); },
       "offline", proxy, hx::sl_WrongProxyCredentials, 1, 0},
      {"online after an error", [](SettingsWorld& w, ConnectionStateView&) { w.server->succeed(); }, "online",
       "Verbindungstest erfolgreich", hx::NoError, 0, 1},
      {"connecting without internet",
       [](SettingsWorld& w, ConnectionStateView&) { w.server->connecting(hx::sl_NotConnectedToInternet); }, "offline",
       internet, hx::sl_NotConnectedToInternet, 1, 0},
  };
  inProgram([&] {
    hx::time::LayerTimer timer{16};
    SettingsWorld world;
    Strip s(world);
    int errors = 0, successes = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.act(world, s.view);
      settle();
      errors += step.errorsAdded;
      successes += step.successesAdded;
      EXPECT_EQ(statusPicture(*s.icon()), step.picture);
      EXPECT_EQ(s.plainText(), step.text);
      EXPECT_EQ(s.view.lastConnectionError(), step.remembered);
      EXPECT_EQ(s.count(application::CONNECTION_ERROR), errors);
      EXPECT_EQ(s.count(application::CONNECTION_SUCCESS), successes);
    }
  });
}

TEST(ConnectionStateView, EveryMessageCarriesItsLinkOrNone)
{
  struct Case {
    hx::ErrorID error;
    std::string text;
    const char* target;  // empty: no link
  };
  const Case cases[] = {
      {hx::sl_ProtocollVersionToOld,
       "Der Server lehnt Ihre Modul-Version ab. Bitten updaten Sie oder ändern Sie hier den Verbindungsserver.",
       "open config"},
      {hx::sl_DisconnectByUser, "Erzwungenes Neu verbinden", ""},
      {hx::sl_NotConnectedToInternet,
       "Es besteht keine Verbindung zum Internet. Prüfen Sie Ihre Netzwerkverbindung.", ""},
      {hx::sl_UnknownNetworkProperties, "Verbindungsaufbau fehlgeschlagen. Manuelle Einstellungen", "open config"},
      {hx::sl_WrongProxyCredentials, "Das Login oder Passwort für Proxy ist falsch. Bitte hier eingeben!",
       "open proxy auth"},
      {hx::sl_ServerOverload, "Der Server nimmt derzeit keine weiteren Verbindungen an. Weitere Informationen",
       "OPEN_MAINTENANCE_URL"},
      {hx::sl_WrongSSHTunnelCredentials, "Die verschlüsselte Authentifizierung des Kunden-Moduls ist fehlgeschlagen.",
       ""},
      {hx::sl_TimeOut, supportMessage("sl_TimeOut"), ""},
      {hx::sl_InvalidServerAddress, supportMessage("sl_InvalidServerAddress"), ""},
  };
  inProgram([&] {
    SettingsWorld world;
    Strip s(world);
    for (const Case& c : cases) {
      SCOPED_TRACE(hx::toString<hx::ErrorID>(c.error));
      s.view.updateStateText(c.error);
      EXPECT_EQ(s.plainText(), c.text);
      EXPECT_EQ(s.view.statusText(), s.text()->text()) << "shown and held";
      const QString html = s.text()->text();
      const QStringList targets = anchorsOf(html);
      if (*c.target) {
        EXPECT_TRUE(html.contains(QStringLiteral("#ffaa00"))) << html.toStdString();
        EXPECT_EQ(targets, QStringList{QString::fromLatin1(c.target)}) << html.toStdString();
      } else {
        EXPECT_TRUE(targets.isEmpty()) << html.toStdString();
      }
    }
  });
}

TEST(ConnectionStateView, OpenConfigOpensTheDialogOfTheProductRole)
{
  struct Case {
    tirem::COMPONENT_ROLE role;
    const char* dialog;
  };
  const Case cases[] = {
      {tirem::remoteHost, "SettingsRH"},
      {tirem::host, "SettingsConnection"},
      {tirem::guest, "SettingsAdHoc"},
      {tirem::roleUndefined, "SettingsAdHoc"},
  };
  for (const Case& c : cases) {
    inProgram([&] {
      SCOPED_TRACE(c.dialog);
      hx::time::LayerTimer timer{16};
      SettingsWorld world({ONLINE, c.role});
      world.server->fail(hx::sl_UnknownNetworkProperties);
      settle();
      Strip s(world);
      ASSERT_EQ(clickLinkIn(*s.text()), QStringLiteral("open config"));
      settle();
      std::vector<std::string> shown;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != &s.view) shown.push_back(w->metaObject()->className());
      EXPECT_EQ(shown, std::vector<std::string>{c.dialog});
      // The dialog's pages make the wish announce itself again, which the
      // strip reports as the error it is; the link itself posts nothing.
      for (int type : s.probe.seen) EXPECT_EQ(type, application::CONNECTION_ERROR);
    });
  }
}

TEST(ConnectionStateView, TheProxyLinkTwiceKeepsOnlyTheNewerDialog)
{
  inProgram([] {
    hx::time::LayerTimer timer{16};
    SettingsWorld world({ONLINE});
    world.server->fail(hx::sl_WrongProxyCredentials);
    settle();
    Strip s(world);
    ASSERT_EQ(clickLinkIn(*s.text()), QStringLiteral("open proxy auth"));
    settle();
    ASSERT_EQ(openWindows<ProxyNeedsAuth>(), 1);
    QPointer<QWidget> first;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<ProxyNeedsAuth*>(w)) first = w;
    ASSERT_TRUE(first);
    s.view.onUrlWithinLabelClicked(QStringLiteral("open proxy auth"));
    settle();
    EXPECT_TRUE(first.isNull()) << "the older dialog was released and destroyed";
    EXPECT_EQ(openWindows<ProxyNeedsAuth>(), 1);
  });
}

TEST(ConnectionStateView, TheMaintenanceLinkOpensItsPageAndOtherTargetsNothing)
{
  inProgram([] {
    hx::time::LayerTimer timer{16};
    SettingsWorld world({ONLINE});
    world.server->jumpLinkBase = sl::Url("https://portal.norvale.test:8443/jump");
    world.server->fail(hx::sl_ServerOverload);
    settle();
    norvale::testing::UrlCapture capture;
    Strip s(world);
    EXPECT_TRUE(capture.urls().isEmpty()) << "no link opens by itself";
    for (const char* other : {"Open Config", "open_config", "OPEN PROXY AUTH", "open maintenance url",
                              "open_maintenance_url", "", "https://portal.norvale.test/"})
      s.view.onUrlWithinLabelClicked(QString::fromLatin1(other));
    settle();
    EXPECT_TRUE(capture.urls().isEmpty());
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) windows += w->isVisible() && w != &s.view;
    EXPECT_EQ(windows, 0);
    ASSERT_EQ(clickLinkIn(*s.text()), QStringLiteral("OPEN_MAINTENANCE_URL"));
    settle();
    EXPECT_EQ(capture.urls(), QList<QUrl>{createJumplink(tools::maintenance, world.services)});
  });
}

}  // namespace
