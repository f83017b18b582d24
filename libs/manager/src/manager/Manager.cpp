#include "manager/Manager.h"

#include "CooperativeSleep.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "io/unix/ModuleSource.h"
#include "log/FullLog.h"
#include "log/LogManipulators.h"
#include "log/LogTiming.h"
#include "manager/MakeMSVCLikeFuncAndLine.h"
#include "mem/MemoryAtomList.h"
#include "threading/CountableEvent.h"
#include "threading/SessionQueries.h"
#include "threading/ThreadPool.h"
#include "time/Clock.h"
#include "time/LayerTimer.h"
#include "unix/BasicService.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace hx {

namespace {

constexpr unsigned cLayerTimerTickMs = 16;
constexpr unsigned cPoolWorkers = 16;
constexpr std::size_t cBannerRuleLength = 85;
constexpr const char* cBannerOwner = "norvale Software AG, 2005-2024";

// Outstanding starts; non-zero means initialised. Constant-initialised, so
// it holds before any static constructor asks.
std::atomic<int> g_managerInitialized{0};
std::atomic<unsigned> gReleaseWaitMs{cManagerReleaseWaitMs};

// Made on first use, so that objects of other files may connect while they
// are constructed before main.
delegate::signal1<LAYER_LIFETIME>& gManagerLifetimeEvent()
{
  static delegate::signal1<LAYER_LIFETIME> event;
  return event;
}

// Counts the lifetime deliveries queued on other threads that have not run
// (or been refused) yet.
const SmartPtr<threading::CountableEvent>& g_manager_wait_event()
{
  static const SmartPtr<threading::CountableEvent> event(new threading::CountableEvent(1));
  return event;
}

void emitLifetimeAndWait(LAYER_LIFETIME phase)
{
  hx::emitLifetimeAndWait(gManagerLifetimeEvent(), phase, g_manager_wait_event(), gReleaseWaitMs.load());
}

void seedRand()
{
  const auto mixed = static_cast<std::uint64_t>(std::time(nullptr)) ^ time::time_qs();
  std::srand(static_cast<unsigned>(mixed & 0xFFFFFFFFu));
}

void writeBanner()
{
  const std::string rule(cBannerRuleLength, '=');
  {
    FullLog line(LogProfile);
    std::ostream& os = line.stream();
    os << '\n';
    line.head(__FILE__, __LINE__);
    os << "\n\n\n" << rule << '\n';
    os << "           " << cBannerOwner << '\n';
    os << "           build: " << io::getModuleVersion(platform::moduleSource().executablePath()) << " (release)\n";
    FullLog::incTab(1);
    os << "## Software: ##\n";
    os << tab << basic_service::getOSDisplayString() << '\n';
    os << tab << basic_service::getDefaultBrowserDisplayString() << '\n';
    // No description of the hardware on this platform.
    os << "## Hardware: ## \n\n";
    os << "## User: ##\n";
    os << tab << (threading::isRunningAsService() ? "running as service" : "running NOT as service") << '\n';
    os << tab << (threading::isElevated() ? "running elevated" : "running NOT elevated") << '\n';
    os << tab << (threading::isRunningAsAdmin() ? "running as admin-group member" : "") << '\n';
    FullLog::incTab(-1);
  }
  FullLog closing(LogProfile);
  closing.stream() << rule << "\n\n\n";
}

}  // namespace

namespace {
// Whether the start installed the log set-up (and the release removes it).
bool gOwnLogSetup = false;
}  // namespace

ErrorID InitializeManager()
{
  if (g_managerInitialized.fetch_add(1) != 0) return NoError;

  mem::MemoryAtomList::Init();
  io::Path::Init();
  // Logging sets itself up from the command line and the stored settings,
  // which the folders above locate; a set-up installed earlier (a test's)
  // stays.
  gOwnLogSetup = !log_detail::hasLazyStart();
  if (gOwnLogSetup) FullLog::installSetup();
  time::LayerTimer::GetDynamicSingletonPtr(cLayerTimerTickMs);
  threading::ThreadPool::GetDynamicSingletonPtr(cPoolWorkers);
  seedRand();
  {
    // The first line made while the foundation counts as initialised sets
    // the log up from the command line; it is handed over, without text of
    // its own, when the start is done. It ends like every line, or the next
    // line of the log would continue it.
    FullLog setUp(LogException);
    basic_service::Init();
    addLogTiming(START_UP, "", 0, MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__));
    writeBanner();
    if (setUp.stream().tellp() > 0) setUp.stream() << '\n';
  }
  return NoError;
}

ErrorID ReleaseManager()
{
  // Compare and exchange instead of a plain subtraction, so that a release
  // without a start never drives the count below 0.
  int count = g_managerInitialized.load();
  do {
    if (count == 0) return hx_LibIsNotInitialized;
  } while (!g_managerInitialized.compare_exchange_weak(count, count - 1));
  if (count != 1) return hx_LibIsNotInitialized;

  emitLifetimeAndWait(LAYER_RELEASE_BEGINS);
  threading::ThreadPool::ReleaseSingleton();
  time::LayerTimer::ReleaseSingleton();
  io::Path::Exit();
  mem::MemoryAtomList::Exit();
  FullLog::LogExit();
  // Lines after the release must not start logging again.
  if (gOwnLogSetup) log_detail::setSetupHooks({});
  gOwnLogSetup = false;
  emitLifetimeAndWait(LAYER_RELEASE_DONE);
  return NoError;
}

bool IsManagerInitialized() { return g_managerInitialized.load() != 0; }

delegate::signal1<LAYER_LIFETIME>* getManagerLifetimeEvent() { return &gManagerLifetimeEvent(); }

void emitLifetimeAndWait(const delegate::signal1<LAYER_LIFETIME>& signal, LAYER_LIFETIME phase,
                         const SmartPtr<threading::CountableEvent>& event, unsigned limitMs)
{
  signal(phase, event);
  performSleepUntil(limitMs, [&event] { return event->getTicks() == 0; });
}

void WriteWERSettingsToRegistry() {}
void RemoveWERSettingsFromRegistry() {}

void setManagerReleaseWaitMs(unsigned ms) { gReleaseWaitMs.store(ms); }

}  // namespace hx
