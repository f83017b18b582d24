#pragma once
// A process's model as the settings dialogs meet it, inside a child with
// the program's application object (its event loop runs the main thread's
// queue): the real configuration over the test's stores, the product role,
// and the real connection wish (which the test may also make report a state
// of its own) over the scripted server connection and an RPC link whose
// connected flag the test sets. Made and used on the main thread of the
// child.
#include "domainmodel/ComputerIdentity.h"
#include "domainmodel/online/impl/DesiredConnectionImpl.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "log/FullLog.h"
#include "private/TiremApplication.h"
#include "support/ApplicationChild.h"
#include "support/ConfigurationWorld.h"
#include "support/FakeRpcService.h"
#include "support/ReportingDesiredConnection.h"
#include "support/ScriptedServerConnection.h"

#include "TestFolders.h"
#include "UrlCapture.h"
#include "presentation/UI/WebLinks.h"
#include "support/StatusArea.h"
#include "time/LayerTimer.h"

#include <QApplication>
#include <QLabel>
#include <QList>
#include <QUrl>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace application::testing {

// The RPC link: connected when the test says so.
class SwitchedRpcLink : public FakeRpcService {
public:
  SwitchedRpcLink() : FakeRpcService("home-a") { FakeRpcService::setConnected(false); }
};

// Records the order of the network writes (the proxy dialog's shared login
// and this user's settings).
class RecordingConfiguration : public CountingConfiguration {
public:
  void userNetworkSettings(const ::service::ProxySettings& settings) override
  {
    networkWrites.push_back("user");
    CountingConfiguration::userNetworkSettings(settings);
  }
  void sharedProxyLogin(const ::service::ProxySettings& settings) override
  {
    networkWrites.push_back("shared");
    CountingConfiguration::sharedProxyLogin(settings);
  }
  std::vector<std::string> networkWrites;
};

// Where the main thread's queue is not the application's (a plain
// QApplication, as under the screen-test main), the queue that settle runs.
inline MainThreadQueue*& separateQueue()
{
  static MainThreadQueue* queue = nullptr;
  return queue;
}

// Runs the application's events (and with them the main thread's queue)
// until none is left for a few turns.
inline void settle()
{
  for (int i = 0; i < 8; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (separateQueue()) separateQueue()->drain();
  }
}

// Runs events until `done` holds, for two seconds at most.
inline bool settleUntil(const std::function<bool()>& done)
{
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 2000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (separateQueue()) separateQueue()->drain();
  }
  return true;
}

// The folders of the current run: the test's folders, or those of the
// child that runs one case of a table.
inline std::string& runFolder()
{
  static std::string folder;
  return folder;
}

class SettingsWorld {
public:
  struct Options {
    dm::CurrentOnlineState desired = dm::OFFLINE;
    tirem::COMPONENT_ROLE role = tirem::guest;
    std::string server = "https://gw.example:443";
    // Makes the repository facade; the isolated one when empty.
    std::function<service::DO_Repository*(::service::ServiceRepository*)> makeFacade = nullptr;
    // Registers a server connection and an RPC link of the test's own in
    // place of the scripted connection and the switched link (which then
    // stay unregistered), before the facade is made.
    std::function<void(::service::ServiceRepository&)> serverSide = nullptr;
  };

  SettingsWorld() : SettingsWorld(Options()) {}
  explicit SettingsWorld(const Options& options)
  {
    ConfigurationWorld::useApplicationNames();
    const std::string& folder = runFolder().empty() ? norvale::testing::testFolder() : runFolder();
    hx::FullLog::gLogDirectory = folder + "/NORVALE_ROOT/Logging/";
    if (options.serverSide) options.serverSide(services);
    facade.reset(options.makeFacade ? options.makeFacade(&services)
                                    : service::DO_Repository::createIsolated_Repository(&services));
    facade->localRepo()->creator().registerType<dm::ProductRole>();
    facade->localRepo()->creator().registerType<RecordingConfiguration>();
    facade->localRepo()->creator().registerType<ReportingDesiredConnection>();
    const SmartPtr<dm::ProductRole> role =
        facade->createLocalSingleton<dm::ProductRole>(options.role, norvale::UndefinedUsagemode);
    facade->localRepo()->add(SmartPtr<dm::DomainObject>(role.get()));
    config = facade->createLocalSingleton<RecordingConfiguration>(
        &commandLine, dm::UserStorage::create(dm::STORAGE_IN_REGISTRY), dm::GlobalStorage::create(dm::NO_STORAGE));
    facade->localRepo()->add(SmartPtr<dm::DomainObject>(config.get()));
    if (!options.server.empty()) config->setServerAddress(dm::Url_w_SSH_Auth(options.server));
    config->setDesiredOnlineState(options.desired);
    if (!options.serverSide) {
      services.registerType("NetworkConnectionService", SmartPtr<::service::Service>(server.get()));
      services.registerType("RpcService", SmartPtr<::service::Service>(rpc.get()));
    }
    const SmartPtr<dm::DesiredConnection> made = facade->instance<dm::DesiredConnection>();
    wish = SmartPtr<ReportingDesiredConnection>(dynamic_cast<ReportingDesiredConnection*>(made.get()));
    settle();
  }
  ~SettingsWorld()
  {
    // Windows left open go first: they hold the model's objects.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) windows.push_back(window);
    for (const QPointer<QWidget>& window : windows) delete window.data();
    settle();
    if (wish) {
      wish->onShutdownBegin();
      wish.reset();
    }
    config->onShutdownBegin();
    config.reset();
    facade.reset();
    settle();
  }

  // The server connection goes up with `proxy` and the RPC link follows.
  void goOnline(bool linked = true, const ::service::ProxySettings& proxy = ::service::ProxySettings())
  {
    server->succeed(proxy);
    settle();
    rpc->setConnected(linked);
    settle();
  }

  hx::commandLineInterface commandLine{std::vector<std::string>{"client"}};
  ::service::ServiceRepository services;
  std::unique_ptr<service::DO_Repository> facade;
  SmartPtr<ScriptedServerConnection> server{new ScriptedServerConnection};
  SmartPtr<SwitchedRpcLink> rpc{new SwitchedRpcLink};
  SmartPtr<RecordingConfiguration> config;
  SmartPtr<ReportingDesiredConnection> wish;
};

// Makes `folder` the run's: NORVALE_ROOT, HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME and TMPDIR below it (inside a child).
inline void useRunFolder(const std::string& folder)
{
  runFolder() = folder;
  for (const char* name : {"NORVALE_ROOT", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"}) {
    const std::string path = folder + "/" + name;
    QDir().mkpath(QString::fromStdString(path));
    ::setenv(name, path.c_str(), 1);
  }
}

// Runs body() in a child with the program's application object, with
// NORVALE_ROOT, HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR in `folder`.
template <class Body>
void inProgramIn(const std::string& folder, Body&& body)
{
  norvale::testing::expectChildPassed(norvale::testing::runWithApplication<hx::TiremApplication>(
      [&](hx::TiremApplication&) {
        useRunFolder(folder);
        body();
      },
      std::string("application_tests")));
}

// Runs body() in a child with the program's application object. Each run
// gets folders of its own below the test's, so that the cases of a table
// find no stores of the cases before them.
template <class Body>
void inProgram(Body&& body)
{
  static int runs = 0;
  inProgramIn(norvale::testing::testFolder() + "/run-" + std::to_string(++runs), std::forward<Body>(body));
}

// The child widget of `parent` named `name`; the test fails without one.
template <class W>
W* child(QWidget& parent, const char* name)
{
  W* found = parent.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// A settings page shown on its own, whose apply callback counts.
template <class P>
struct PageUnderTest {
  explicit PageUnderTest(SettingsWorld& world, bool hideStatus = false)
      : page(*world.facade, nullptr, [this] { ++applies; }, hideStatus)
  {
    page.show();
    settle();
  }
  template <class W>
  W* get(const char* name)
  {
    return child<W>(page, name);
  }
  int applies = 0;
  P page;
};

// A page opened while the server turns connections away: its status link
// opens the service's maintenance page and nothing else, and a target in
// another letter case opens nothing.
template <class Page>
void expectTheMaintenanceLinkOpensItsPage()
{
  hx::time::LayerTimer timer{16};
  SettingsWorld world({dm::ONLINE});
  world.server->jumpLinkBase = sl::Url("https://portal.norvale.test:8443/jump");
  world.server->fail(hx::sl_ServerOverload);
  settle();
  PageUnderTest<Page> p(world);
  norvale::testing::UrlCapture capture;
  p.page.onUrlWithinLabelClicked(QStringLiteral("Open Maintenance URL"));
  EXPECT_TRUE(capture.urls().isEmpty());
  ASSERT_EQ(clickLinkIn(*p.template get<QLabel>("onlineStatusText")), QStringLiteral("open maintenance url"));
  settle();
  EXPECT_EQ(capture.urls(), QList<QUrl>{createJumplink(tools::maintenance, world.services)});
}

}  // namespace application::testing
