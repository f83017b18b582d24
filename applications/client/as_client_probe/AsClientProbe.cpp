// as_client_probe: the client's entry point (client::clientMain) over the
// real client start template, for the template's tests. The template is a
// thin subclass of AsClient that forwards every step unchanged and prints
// what a test cannot see from outside:
//
//   after the run step:  "run <result>", "role <n>", "desired <n>",
//                        "nextcheck_in <seconds>", "rh_updater 0|1",
//                        "ui 0|1", "server <scheme> <host> <port>",
//                        "ipc_server 0|1", "ipc_client 0|1" (whether the
//                        template made the IPC services),
//                        "alias [<text>]", "family Interstate-Light 0|1
//                        Interstate-Bold 0|1", "stylesheet <text>" (line
//                        ends and tabs as \n and \t), "right <result>" and, for the
//                        process holding the right, "ipc_listen <url>";
//                        then "ready".
//   while the machine runs: "event CONNECT_TO_EVENT|UI_RESTORE" for those
//                        events on the machine's bus.
//   at exit:             "exit begins ui <0|1>"; "repository goes ui <0|1>
//                        guard <0|1>" when the repository's destruction
//                        begins; "registry goes repository <0|1> guard
//                        <0|1>" at the service registry's teardown;
//                        "exited <result> builder <0|1> guard <0|1>" with
//                        the exit report (1: still there / lock still held).
//   every log line:      "log <text>" on standard error.
//
// After "ready" the probe ends the event loop with hx_Quit, unless
// AS_CLIENT_PROBE_STAY is set: then "quit" on standard input ends it (or the
// single-instance guard, or the machine). The guard's log-in session is
// AS_CLIENT_PROBE_SESSION (a number; default 100111), so that the tests do
// not depend on the machine's log-in records.
#pragma push_macro("emit")
#undef emit
#include "domainmodel/Configuration.h"
#include "domainmodel/computer/PeriodicUpdaterForRemoteHost.h"
#include "domainmodel/product/ProductRole.h"
#include "log/FullLog.h"
#include "middleware/ipc/IPC_ClientService.h"
#include "middleware/ipc/IPC_ServerService.h"
#include "presentation/applet/AppEventName.h"
#include "presentation/applet/AppStateMachine.h"
#include "presentation/applet/EventBusEndpoint.h"
#include "private/TiremApplication.h"
#include "process/ProcessRightToLifeObserver.h"
#include "service/DO_Repository.h"
#include "service/Service.h"
#include "service/ServiceRepository.h"
#include "startup/StartupStrategies.h"
#include "threading/unix/SessionLayer.h"
#include "domainmodel/values/DateTime.h"
#pragma pop_macro("emit")

#include "applet/SupportGuestUI.h"
#include "startup/AsClient.h"
#include "startup/EntryPoint.h"

#include "QuitOnInput.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

using application::controller::AsClient;
using application::controller::OnResult;

void print(const std::string& line)
{
  std::cout << line << std::endl;
}

void printLog(int, const std::string& text)
{
  std::cerr << "log " << text << std::endl;
}

std::string text(hx::ErrorID result)
{
  std::ostringstream out;
  out << result;
  return out.str();
}

// The probe's own log-in session.
class AsClientProbeSession : public hx::threading::posix::SessionLayer {
public:
  AsClientProbeSession()
  {
    const char* given = std::getenv("AS_CLIENT_PROBE_SESSION");
    mSession = given ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10)) : 100111u;
  }
  bool securitySession(SecuritySession& out) override
  {
    out.id = mSession;
    out.userLoggedIn = true;
    return true;
  }
  bool windowServerRunning() override { return false; }

private:
  std::uint32_t mSession;
};

// Prints the hand-over's two events as the running instance receives them.
class AsClientProbeBusWatch : public application::EventBusEndpoint {
public:
  explicit AsClientProbeBusWatch(application::EventBus& bus) : EventBusEndpoint(bus, 20) {}
  ~AsClientProbeBusWatch() override { disconnect_all(); }
  void onEventBus(const boost::shared_ptr<QEvent>& event) override
  {
    const int type = event->type();
    if (type == application::CONNECT_TO_EVENT) print("event CONNECT_TO_EVENT");
    if (type == application::UI_RESTORE) print("event UI_RESTORE");
  }
};

class AsClientProbeTemplate;

// Entered into the service registry after init: its teardown tells when the
// registry goes.
class AsClientProbeService : public ::service::Service {
public:
  explicit AsClientProbeService(AsClientProbeTemplate* owner) : mOwner(owner) {}
  void onShutdownBegin() override;

private:
  AsClientProbeTemplate* mOwner;
};

class AsClientProbeTemplate : public AsClient {
public:
  static SmartPtr<application::controller::IStartupTemplate> create()
  {
    return SmartPtr<application::controller::IStartupTemplate>(new AsClientProbeTemplate());
  }

  void onAppPreInit(hx::ErrorID result, SmartPtr<application::controller::StartupModel> model,
                    OnResult onResult) override
  {
    hx::log_detail::setLevel(hx::LogVerbose);
    hx::log_detail::setLineSink(&printLog);
    if (std::getenv("AS_CLIENT_PROBE_STAY")) client::probe::quitOnInput();
    AsClient::onAppPreInit(result, model, onResult);
  }

  void onAppInit(hx::ErrorID result, OnResult onResult) override
  {
    AsClient::onAppInit(result, [this, onResult](hx::ErrorID done) {
      watchTeardown();
      onResult(done);
    });
  }

  void onAppRun(hx::ErrorID result, OnResult onResult) override
  {
    AsClient::onAppRun(result, [this, onResult](hx::ErrorID done) {
      report(done);
      onResult(done);
      if (done == hx::NoError && !std::getenv("AS_CLIENT_PROBE_STAY"))
        QTimer::singleShot(0, [] { hx::TiremApplication::GetSingletonPtr()->exit(hx::hx_Quit); });
    });
  }

  void onAppExit(hx::ErrorID result, OnResult onResult) override
  {
    mBusWatch.reset();
    print(std::string("exit begins ui ") + (userInterface() ? "1" : "0"));
    AsClient::onAppExit(result, [this, onResult](hx::ErrorID done) {
      print("exited " + text(done) + " builder " + (getDO_Repository() ? "1" : "0") + " guard " + guardHeld());
      onResult(done);
    });
  }

  // "1" while some process holds the lock this process asked for.
  std::string guardHeld() const
  {
    return ::service::isUsedMutex(mSession, norvale::DefaultProductName, privilege()) ? "1" : "0";
  }
  bool repositoryGone() const { return mRepositoryGone; }

private:
  void watchTeardown()
  {
    if (rightToLife()) mSession = rightToLife()->sessionNumber();
    if (application::service::DO_Repository* repository = getDO_Repository())
      repository->shutdownEvent.connect(this, &AsClientProbeTemplate::onRepositoryGoes);
    if (::service::ServiceRepository* services = serviceRepository())
      services->registerType("AsClientProbeService", SmartPtr<::service::Service>(new AsClientProbeService(this)));
  }
  void onRepositoryGoes()
  {
    mRepositoryGone = true;
    print(std::string("repository goes ui ") + (userInterface() ? "1" : "0") + " guard " + guardHeld());
  }

  void report(hx::ErrorID done)
  {
    using namespace application::dm;
    print("run " + text(done));
    application::service::DO_Repository* repository = getDO_Repository();
    const SmartPtr<ProductRole> role = repository ? repository->findLocal<ProductRole>() : SmartPtr<ProductRole>();
    print("role " + std::to_string(role ? static_cast<int>(role->role()) : -1));
    const SmartPtr<Configuration> config = repository ? repository->findLocal<Configuration>() : SmartPtr<Configuration>();
    if (config) {
      print("desired " + std::to_string(static_cast<int>(config->getDesiredOnlineState())));
      print("nextcheck_in " + std::to_string(config->getNextUpdateCheck().seconds() - DateTime::Current().seconds()));
      const Url_w_SSH_Auth server = config->getServerAddress();
      print("server " + server.getSchemeText() + " " + server.getServer() + " " + server.getPort());
      print("alias [" + config->getUserAlias() + "]");
    }
    print(std::string("rh_updater ") +
          (repository && repository->findLocal<PeriodicUpdaterForRemoteHost>() ? "1" : "0"));
    print(std::string("ui ") + (userInterface() ? "1" : "0"));
    const QStringList families = QFontDatabase::families();
    print(std::string("family Interstate-Light ") + (families.contains(QStringLiteral("Interstate-Light")) ? "1" : "0") +
          " Interstate-Bold " + (families.contains(QStringLiteral("Interstate-Bold")) ? "1" : "0"));
    const QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    QString style = app ? app->styleSheet() : QString();
    style.replace(QStringLiteral("\n"), QStringLiteral("\\n")).replace(QStringLiteral("\t"), QStringLiteral("\\t"));
    print("stylesheet " + style.toStdString());
    const hx::ErrorID right = rightToLife() ? rightToLife()->hasRightToLife() : hx::hx_ApplicationAlreadyRunning;
    print("right " + text(right));
    ::service::ServiceRepository* services = serviceRepository();
    if (services && right == hx::NoError) {
      const SmartPtr<::service::IPC_ServerService> server = services->instance<::service::IPC_ServerService>();
      if (server) {
        waitUntil([&] { return server->isListening(); });
        print("ipc_listen " + server->listenAddr().toString());
      }
    }
    print(std::string("ipc_server ") + (made<::service::IPC_ServerService>(services) ? "1" : "0"));
    print(std::string("ipc_client ") + (made<::service::IPC_ClientService>(services) ? "1" : "0"));
    if (SupportGuestUI* ui = userInterface()) mBusWatch = std::make_unique<AsClientProbeBusWatch>(ui->machine().eventBus());
    print("ready");
  }

  // Whether the registry holds an instance of T already, asked without
  // making one: an idle T is offered, which the registry takes only when it
  // has none (then later requests get that idle, harmless T).
  template <class T>
  static bool made(::service::ServiceRepository* services)
  {
    if (!services) return false;
    const SmartPtr<::service::Service> offered(new T);
    services->registerType(T::cServiceName, offered);
    return services->instance(T::cServiceName).get() != offered.get();
  }

  // Runs the main thread's events until `done` holds, 5 s at most.
  template <class Done>
  static bool waitUntil(const Done& done)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  std::unique_ptr<AsClientProbeBusWatch> mBusWatch;
  std::uint32_t mSession = 0;
  bool mRepositoryGone = false;
};

void AsClientProbeService::onShutdownBegin()
{
  print(std::string("registry goes repository ") + (mOwner->repositoryGone() ? "0" : "1") + " guard " +
        mOwner->guardHeld());
}

}  // namespace

int main(int argc, char* argv[])
{
  AsClientProbeSession session;
  hx::threading::posix::SessionLayer* previous = hx::threading::posix::setSessionLayer(&session);
  // The probe's template in place of the plain one, first and as fallback.
  application::controller::gStartupStrategies.clear();
  application::controller::gStartupStrategies.add(&AsClient::implements, &AsClientProbeTemplate::create);
  application::controller::gStartupStrategies.setFallback(&AsClientProbeTemplate::create);
  const int status = client::clientMain(argc, argv);
  hx::threading::posix::setSessionLayer(previous);
  print("status " + std::to_string(status));
  return status;
}
