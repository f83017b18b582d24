#include "remote_control/InputControlLCI.h"

#include "lifetime/ServiceLayer.h"
#include "log/LogTiming.h"
#include "manager/MakeMSVCLikeFuncAndLine.h"
#include "remote_control/unix/InputControlLCI_unix.h"
#include "threading/Lockable.h"

#include <mutex>

namespace service::remote_control {

namespace {

InputControlLCI* gSingleton = nullptr;

// Made on first use, so that a getSingleton during static initialisation
// finds it.
const hx::threading::Lockable& gCreateLock()
{
  static const hx::threading::Lockable lock;
  return lock;
}

}  // namespace

std::atomic<std::int32_t> InputControlLCI::mInstances{0};

InputControlLCI::InputControlLCI() { mInstances.fetch_add(1); }

InputControlLCI::~InputControlLCI() { mInstances.fetch_sub(1); }

InputControlLCI* InputControlLCI::getSingleton()
{
  std::lock_guard<const hx::threading::Lockable> hold(gCreateLock());
  if (gSingleton == nullptr && IsServiceLayerInitialized()) {
    gSingleton = create();
    getServiceLifetimeEvent()->connect(gSingleton, &InputControlLCI::onShutdown);
  }
  return gSingleton;
}

InputControlLCI* InputControlLCI::create() { return new InputControlLCI_unix(); }

void InputControlLCI::onShutdown(LAYER_LIFETIME phase)
{
  if (phase != LAYER_RELEASE_BEGINS) return;
  hx::addLogTiming(hx::SHUT_DOWN, "", 2,
                   MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__) + " - " + "InputControlLCI::onShutdown");
  InputControlLCI* taken = nullptr;
  {
    std::lock_guard<const hx::threading::Lockable> hold(gCreateLock());
    taken = gSingleton;
    gSingleton = nullptr;
  }
  if (taken != nullptr) {
    getServiceLifetimeEvent()->disconnect(this);
    delete taken;
  }
}

}  // namespace service::remote_control
