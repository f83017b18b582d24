#pragma once
// The client's UI controller over a program's model as the tests assemble
// it: the client world's configuration, connection wish and local computer,
// the keeper of unconfirmed summaries, the program's IPC server and client
// services and its execute service in the registry, a product role of the
// test's privilege, and the real single-instance guard (its lock files in
// the run's TMPDIR, in a log-in session of the test's). An activation source of the test's own stands in for
// the platform's while the world lives; a recorder sits on the machine's
// bus once the controller is made. Main thread of the child only.
#pragma push_macro("emit")
#undef emit
#include "domainmodel/inquiry/KeepNotConfirmedInquiryAbstracts.h"
#include "domainmodel/product/ProductRole.h"
#include "middleware/common/RpcReceiver.h"
#include "middleware/ipc/IPC_ClientService.h"
#include "middleware/ipc/IPC_ServerService.h"
#include "middleware/ipc/IpcNames.h"
#include "presentation/applet/AppStateMachine.h"
#include "private/TiremApplicationBase.h"
#include "process/ExecuteServiceImpl.h"
#include "process/ProcessRightToLifeObserver.h"
#include "support/SummaryValues.h"
#include "threading/unix/SessionLayer.h"
#pragma pop_macro("emit")
#include "support/StateMachineWorld.h"

#include "applet/SummaryWindows.h"
#include "applet/SupportGuestUI.h"
#include "applet/unix/ActivationSource.h"
#include "presentation/UI/SingleEndView.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace client::testing {

// Hands the activation callback to the test, which fires it.
class FiredActivation : public ActivationSource {
public:
  std::unique_ptr<Watch> watch(const std::function<void()>& onActivated) override
  {
    mOnActivated = onActivated;
    ++watches;
    return std::make_unique<Handle>(this);
  }
  void fire()
  {
    if (mOnActivated) mOnActivated();
  }
  bool watched() const { return bool(mOnActivated); }
  int watches = 0;

private:
  struct Handle : Watch {
    explicit Handle(FiredActivation* source) : mSource(source) {}
    ~Handle() override { mSource->mOnActivated = nullptr; }
    FiredActivation* mSource;
  };
  std::function<void()> mOnActivated;
};

// Installs an activation source for as long as it lives.
template <class Source>
struct InstalledActivation {
  InstalledActivation() { activationSource().replace(&source); }
  ~InstalledActivation() { activationSource().replace(nullptr); }
  Source source;
};

// A log-in session of the test's own while it lives: the guard's lock
// names carry the session, which the machine otherwise tells from its
// log-in records and whether a window server runs (none and none: no
// session, and no lock counts as held).
class TestLogInSession : public hx::threading::posix::SessionLayer {
public:
  static constexpr std::uint32_t cSession = 100087;
  TestLogInSession() { mPrevious = hx::threading::posix::setSessionLayer(this); }
  ~TestLogInSession() override { hx::threading::posix::setSessionLayer(mPrevious); }
  bool securitySession(SecuritySession& out) override
  {
    out.id = cSession;
    out.userLoggedIn = true;
    return true;
  }
  bool windowServerRunning() override { return false; }

private:
  hx::threading::posix::SessionLayer* mPrevious = nullptr;
};

struct ControllerWorld : TestLogInSession, InstalledActivation<FiredActivation>, ClientWorld {
  using Keeper = application::dm::KeepNotConfirmedInquiryAbstracts;
  using Guard = ::service::ProcessRightToLifeObserver;
  // The instance name of the locks: the program's of the tests.
  static constexpr const char* cInstanceName = "norvale controller test";

  explicit ControllerWorld(norvale::PrivilegeOfProcess privilege = norvale::STARTED_BY_USER_AS_INTERACTIVE,
                           const Options& world = Options(),
                           const std::vector<std::string>& commandWords = {"client"})
      : ClientWorld(world), privilege(privilege), options(commandWords)
  {
    facade->instance<application::dm::ProductRole>()->set(privilege);
    facade->localRepo()->creator().registerType<Keeper>();
    keeper = facade->instance<Keeper>();
    services.registerType<::service::IPC_ServerService>();
    services.registerType<::service::IPC_ClientService>();
    services.registerType<::service::ExecuteServiceImpl>(
        [privilege](::service::Service* made) { ::service::ExecuteServiceImpl::configure(made, privilege); });
    guard.reset(new Guard(hx::threading::CurrentSessionId, cInstanceName, privilege));
    settle();
  }
  ~ControllerWorld()
  {
    dropController();
    settle();
    keeper->onShutdownBegin();
    keeper.reset();
  }

  // This process takes the right to run, as the first instance does.
  void takeTheRight() { ASSERT_EQ(guard->tryEnforceMyRightToLife(Guard::OnRightLost()), hx::NoError); }
  void make()
  {
    controller = std::make_unique<SupportGuestUI>(facade.get(), guard, &options);
    seen = std::make_unique<BusRecord>(controller->machine().eventBus());
  }
  // The recorder goes first: it is an endpoint on the machine's bus.
  void dropController()
  {
    seen.reset();
    controller.reset();
  }
  // Made, started and run until the machine rests in `state` (or five
  // seconds have passed).
  bool startUntil(const std::string& state)
  {
    if (!controller) make();
    controller->start();
    return within(5000, [&] { return current() == state; });
  }
  std::string current() const
  {
    const QSet<QAbstractState*> active = controller->machine().configuration();
    return active.isEmpty() ? std::string() : (*active.begin())->objectName().toStdString();
  }
  std::vector<SingleEndView*> summaryWindows() const
  {
    return SummaryWindows::of(controller->machine()).windows();
  }
  SmartPtr<::service::IPC_ServerService> ipcServer() { return services.instance<::service::IPC_ServerService>(); }
  SmartPtr<::service::IPC_ClientService> ipcClient() { return services.instance<::service::IPC_ClientService>(); }
  // Calls a method on this process's IPC receiver as a peer would; the
  // answer text, "error <code>", or "no answer".
  std::string callOwnReceiver(const std::string& method, const std::string& params)
  {
    auto answer = std::make_shared<std::string>("no answer");
    ipcServer()->rcv()->invoke(
        method, "peer", params, [answer](const std::string& text) { *answer = text; },
        [answer](hx::ErrorID code) { *answer = "error " + std::to_string(static_cast<int>(code)); });
    settle();
    return *answer;
  }

  // Runs the application's event loop until the controller ends it, for
  // `ms` at most; the loop's result (hx_UserCanceldAction when it ran out).
  static hx::ErrorID loopResult(int ms = 5000)
  {
    hx::TiremApplicationBase* application = hx::TiremApplicationBase::mTiremApplicationBase.load();
    QTimer::singleShot(ms, [application] { application->exit(hx::hx_UserCanceldAction); });
    return application->exec();
  }

  norvale::PrivilegeOfProcess privilege;
  hx::commandLineInterface options;
  SmartPtr<Keeper> keeper;
  boost::shared_ptr<Guard> guard;
  std::unique_ptr<SupportGuestUI> controller;
  std::unique_ptr<BusRecord> seen;
};

}  // namespace client::testing
