#include "startup/ApplicationStartupController.h"

#include "CooperativeSleep.h"
#include "Resources/SharedAppElements.h"
#include "command_line/commandLineInterface.h"
#include "delegate/Signal.h"
#include "io/Console.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "lifetime/Application.h"
#include "lifetime/Serialization.h"
#include "lifetime/ServiceLayer.h"
#include "log/FullLog.h"
#include "log/LogTiming.h"
#include "manager/MakeMSVCLikeFuncAndLine.h"
#include "manager/Manager.h"
#include "policies/SingleThreadPolicy.h"
#include "startup/PasswordOptions.h"
#include "startup/StartupModel.h"
#include "startup/StartupTemplateBase.h"
#include "startup/TiremStartModeConfig.h"
#include "threading/Process.h"
#include "threading/ProcessOptions.h"
#include "threading/SessionQueries.h"
#include "time/Clock.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <atomic>
#include <sstream>

namespace application::controller {

namespace {

std::atomic<unsigned> gPendingActivitiesWaitMs{cPendingActivitiesWaitMs};
std::atomic<unsigned> gTemplateExitWaitMs{cTemplateExitWaitMs};

// The function-and-line text of a point, " - " and what happens there.
std::string timingText(const char* signature, int line, const char* what)
{
  return MakeMSVCLikeFuncAndLine(signature, line) + " - " + what;
}

void logTimingDump(const char* category)
{
  if (!hx::FullLog::isLevelEnabled(hx::LogProfile)) return;
  std::ostringstream dump;
  hx::DumpTiming(dump, category, "");
  HX_LOG(hx::LogProfile) << dump.str();
}

}  // namespace

void onResult(hx::ErrorID value, hx::ErrorID* target, bool* done)
{
  if (target) *target = value;
  if (done) *done = true;
}

ApplicationStartupController::ApplicationStartupController() = default;

ApplicationStartupController::~ApplicationStartupController()
{
  exit();
  disconnect_all();
}

void ApplicationStartupController::exit() {}

void ApplicationStartupController::setStopWaitsMs(unsigned pendingActivitiesMs, unsigned templateExitMs)
{
  gPendingActivitiesWaitMs.store(pendingActivitiesMs);
  gTemplateExitWaitMs.store(templateExitMs);
}

SmartPtr<IStartupTemplate> ApplicationStartupController::startupTemplate() const
{
  return mModel ? mModel->startupTemplate() : SmartPtr<IStartupTemplate>();
}

// ---- start -----------------------------------------------------------------

void ApplicationStartupController::start(SmartPtr<StartupModel> model, OnResult onResult)
{
  hx::addLogTiming(hx::START_UP_REPORT, "", 0, "App Start");
  hx::addLogTiming(hx::START_UP, "", 0,
                   timingText(__PRETTY_FUNCTION__, __LINE__, "ApplicationStartupController::start"));
  initInfrastructure(model);
  initMVC(model);
  initLeftover(onResult);
  mModel->lazyInit();

  const SmartPtr<IStartupTemplate> startup = startupTemplate();
  if (startup && startup->shouldShowConsole(mModel)) {
    if (hx::io::Console::attach(mModel->config()->mConsole) != 0) hx::io::Console::alloc();
  }
  logStart();

  const OnResult preInitResult = hx::delegate::bind(this, &ApplicationStartupController::onAppPreInitResult);
  if (!startup) {
    // Only a registry without a fallback gets here; the chain ends as a
    // failed pre-init does, reported from the queue.
    HX_LOG(hx::LogError) << "no start template for the start mode " << mModel->config()->mStartMode;
    StartupTemplateBase::postResult(hx::hx_NotSupportedFeature, preInitResult);
    return;
  }
  startup->onAppPreInit(hx::NoError, mModel, preInitResult);
}

hx::ErrorID ApplicationStartupController::initInfrastructure(SmartPtr<StartupModel> model)
{
  initGlobalCommandLine(model->commandLine());
  hx::InitializeManager();
  mPolicy = new hx::SingleThreadPolicy();
  hx::threading::Process::mTrampolineFoo = &ApplicationStartupController::runWithTrampoline;
  sl::InitializeSerialization();
  ::service::InitializeServiceLayer();
  app_elements::InitializeSharedAppElements();
  application::InitializeApplication();
  return hx::NoError;
}

void ApplicationStartupController::initGlobalCommandLine(hx::commandLineInterface& commandLine)
{
  hx::commandLineInterface::globalInstance(commandLine);
}

void ApplicationStartupController::initMVC(SmartPtr<StartupModel> model)
{
  mResult = hx::NoError;
  mModel = model;
}

void ApplicationStartupController::initLeftover(OnResult onResult)
{
  mOnResult = onResult;
}

void ApplicationStartupController::logStart() const
{
  const std::string& program = hx::io::Path::mProcessPathWithName;
  // The password values are left out of the arguments here. (The log's own
  // scrubbers would take the option after a bare password option for its
  // value.)
  HX_LOG(hx::LogProfile) << program << "\n"
                         << "version: " << hx::io::getModuleVersion(program) << "\n"
                         << "args: " << leaveOutPasswordValues(hx::io::Path::mCommandLineArgs) << "\n"
                         << (hx::threading::isRunningAsService() ? "running as service" : "running NOT as service")
                         << "\n"
                         << (hx::threading::isElevated() ? "running elevated" : "running NOT elevated") << "\n"
                         << (hx::threading::isRunningAsAdmin() ? "running as admin-group member" : "");
  hx::FullLog::incTab(-1);
}

// ---- the start chain ---------------------------------------------------------

void ApplicationStartupController::onAppPreInitResult(hx::ErrorID result)
{
  if (result != hx::NoError) {
    hx::merge(&mResult, result);
    mOnResult(result);
    return;
  }
  startupTemplate()->onAppInit(
      hx::NoError, hx::delegate::bind(this, &ApplicationStartupController::onAppInitResult, mPolicy->getThreadInfo()));
}

void ApplicationStartupController::onAppInitResult(hx::ErrorID result)
{
  hx::merge(&mResult, result);
  hx::addLogTiming(hx::START_UP, "", 0,
                   timingText(__PRETTY_FUNCTION__, __LINE__,
                              "application initialized, just before enter run-loop ... "));
  logTimingDump(hx::START_UP);
  if (result == hx::hx_UserCanceldAction) {
    hx::merge(&mResult, hx::hx_UserCanceldAction);
    mOnResult(hx::hx_UserCanceldAction);
  }
  startupTemplate()->onAppRun(
      mResult, hx::delegate::bind(this, &ApplicationStartupController::onAppRunResult, mPolicy->getThreadInfo()));
}

void ApplicationStartupController::onAppRunResult(hx::ErrorID result)
{
  hx::merge(&mResult, result);
  mOnResult(result);
}

void ApplicationStartupController::breakStart(hx::ErrorID result)
{
  onAppRunResult(result);
}

// ---- stop ------------------------------------------------------------------

template <class Busy>
void ApplicationStartupController::boundedWait(unsigned limitMs, Busy busy)
{
  mWaitCompleted = false;
  const std::uint64_t begin = hx::time::time_ms();
  while (hx::time::time_ms() - begin < limitMs) {
    if (!busy()) {
      mWaitCompleted = true;
      return;
    }
    performSleepEx(1);
  }
}

void ApplicationStartupController::wait4allPendingActivities()
{
  boundedWait(gPendingActivitiesWaitMs.load(), [this] { return mStrands.hasActiveStrands(); });
}

hx::ErrorID ApplicationStartupController::stop(hx::ErrorID result)
{
  wait4allPendingActivities();

  // The report may come after the wait gave up, even after stop returned:
  // its targets live as long as the result function does.
  struct ExitReport {
    hx::ErrorID result;
    bool done = false;
  };
  const auto report = boost::make_shared<ExitReport>();
  report->result = result;
  if (const SmartPtr<IStartupTemplate> startup = startupTemplate()) {
    startup->onAppExit(result, [report](hx::ErrorID value) { onResult(value, &report->result, &report->done); });
    boundedWait(gTemplateExitWaitMs.load(), [&report] { return !report->done; });
  }
  const hx::ErrorID exitResult = report->result;

  releaseInfrastructure();
  return exitResult;
}

void ApplicationStartupController::releaseInfrastructure()
{
  application::ReleaseApplication();
  app_elements::ReleaseSharedAppElements();
  ::service::ReleaseServiceLayer();
  sl::ReleaseSerialization();
  hx::addLogTiming(hx::SHUT_DOWN, "", 0,
                   timingText(__PRETTY_FUNCTION__, __LINE__,
                              "stop TiremMainExit, just before release manager-lib ... "));
  logTimingDump(hx::SHUT_DOWN);
  delete mPolicy;
  mPolicy = nullptr;
  hx::ReleaseManager();
}

// ---- relaunch under another account ------------------------------------------

hx::ErrorID ApplicationStartupController::runWithTrampoline(hx::threading::Process&,
                                                            const hx::threading::ProcessOptions& options)
{
  const SmartPtr<tirem::TiremStartModeConfig> config(new tirem::TiremStartModeConfig());
  config->init(options);
  const hx::threading::ProcessOptions relaunch(
      hx::io::Path::mProcessPathWithName, config->getAsCmdLine(), hx::threading::CreationFlagsNone,
      options.mConsoleSession, options.mDesktop, options.mWorkingDir, hx::threading::cSYSTEM, "", "",
      options.mElevationType, 0, 0, 0);
  hx::threading::Process process;
  return process.executeAs(relaunch);
}

}  // namespace application::controller
