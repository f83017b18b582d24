#include "lifetime/ServiceLayer.h"

#include "applicationsharing/TopLevelWindowInfoList.h"
#include "bitmap_compression/ShiftedColorTable.h"
#include "log/LogTiming.h"
#include "manager/MakeMSVCLikeFuncAndLine.h"
#include "threading/CountableEvent.h"
#include "unix/MouseCursorBitmap.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace service {

namespace {

// Starts not yet matched by a release, and the two statistics counters.
// Constant-initialised, so they hold before any static constructor asks.
std::atomic<std::int32_t> gServiceLeayerInitialized{0};
std::atomic<std::int32_t> gServiceLeayerInits{0};
std::atomic<std::int32_t> gServiceLeayerExists{0};
std::atomic<unsigned> gReleaseWaitMs{cServiceLayerReleaseWaitMs};

hx::delegate::signal1<LAYER_LIFETIME>& gServiceLifetimeEvent()
{
  // Never destroyed: receivers may disconnect while the process exits.
  static auto* event = new hx::delegate::signal1<LAYER_LIFETIME>();
  return *event;
}

const SmartPtr<hx::threading::CountableEvent>& g_service_wait_event()
{
  static const SmartPtr<hx::threading::CountableEvent> event(new hx::threading::CountableEvent(1));
  return event;
}

}  // namespace

hx::ErrorID InitializeServiceLayer()
{
  gServiceLeayerInits.fetch_add(1);
  if (gServiceLeayerInitialized.fetch_add(1) != 0) return hx::NoError;
  bmp_processing::InitializeShiftedColorTable();
  hx::addLogTiming(hx::START_UP, "", 0, MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__));
  return hx::NoError;
}

hx::ErrorID ReleaseServiceLayer()
{
  gServiceLeayerExists.fetch_add(1);
  // One compare and exchange, so that racing releases never drive the count
  // below 0 (which would make the next start do nothing).
  std::int32_t count = gServiceLeayerInitialized.load();
  do {
    if (count == 0) return hx::hx_LibIsNotInitialized;
  } while (!gServiceLeayerInitialized.compare_exchange_weak(count, count - 1));
  if (count != 1) return hx::hx_LibIsNotInitialized;

  const std::string function = MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__);
  hx::addLogTiming(hx::SHUT_DOWN, "", 1, function + " - " + "ReleaseServiceLayer");
  const unsigned limit = gReleaseWaitMs.load();
  hx::emitLifetimeAndWait(gServiceLifetimeEvent(), LAYER_RELEASE_BEGINS, g_service_wait_event(), limit);
  hx::addLogTiming(hx::SHUT_DOWN, "", 2, function + " - " + "TopLevelWindowInfoList::Delete");
  TopLevelWindowInfoList::Delete();
  MouseCursorBitmap::ReleaseSingleton();
  hx::emitLifetimeAndWait(gServiceLifetimeEvent(), LAYER_RELEASE_DONE, g_service_wait_event(), limit);
  return hx::NoError;
}

bool IsServiceLayerInitialized() { return gServiceLeayerInitialized.load() > 0; }

hx::delegate::signal1<LAYER_LIFETIME>* getServiceLifetimeEvent() { return &gServiceLifetimeEvent(); }

void setServiceLayerReleaseWaitMs(unsigned ms) { gReleaseWaitMs.store(ms); }

}  // namespace service
