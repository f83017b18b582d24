#include "clipboard/ClipboardLCI.h"

#include "threading/ThreadObj.h"

#include <mutex>
#include <vector>

namespace service {

namespace {

// The registered instance, not owned, and the lock create and the
// destructors share.
hx::threading::Lockable mLockSingleClipboardPtr;
ClipboardLCI* gSingleClipboard = nullptr;

}  // namespace

hx::platform::Replaceable<ClipboardLCI::Platform>& ClipboardLCI::platform()
{
  static hx::platform::Replaceable<Platform> slot;
  return slot;
}

ClipboardLCI::ClipboardLCI() : mPendingOperations(new hx::threading::CountableEvent(1)) {}

ClipboardLCI::~ClipboardLCI()
{
  deregisterInstance();
  if (mPendingOperations->getTicks() > 0) hx::threading::WaitForObjectEx(mPendingOperations, hx::threading::cInfinite);
  std::lock_guard<const hx::threading::Lockable> hold(mListeners);
  mListeners.clear();
}

void ClipboardLCI::deregisterInstance()
{
  std::lock_guard<hx::threading::Lockable> hold(mLockSingleClipboardPtr);
  if (gSingleClipboard == this) gSingleClipboard = nullptr;
}

SmartPtr<ClipboardLCI> ClipboardLCI::create()
{
  std::lock_guard<hx::threading::Lockable> hold(mLockSingleClipboardPtr);
  // An instance whose last reference is gone waits for this lock to
  // deregister itself: it is not handed out again.
  if (gSingleClipboard != nullptr && gSingleClipboard->__rc_pure_inc_unless_zero()) {
    SmartPtr<ClipboardLCI> found(gSingleClipboard);
    gSingleClipboard->__rc_pure_dec();
    return found;
  }
  ClipboardLCI* made = platform().get().makeBinding();
  gSingleClipboard = made;
  return SmartPtr<ClipboardLCI>(made);
}

void ClipboardLCI::registerEvents(IClipboardEvent* listener)
{
  if (listener == nullptr) return;
  std::lock_guard<const hx::threading::Lockable> hold(mListeners);
  mListeners.insert(listener);
}

void ClipboardLCI::unregisterEvents(IClipboardEvent* listener)
{
  std::lock_guard<const hx::threading::Lockable> hold(mListeners);
  mListeners.erase(listener);
}

bool ClipboardLCI::hasPendingOperations() const { return mPendingOperations->getTicks() > 0; }

std::size_t ClipboardLCI::listenerCount() const
{
  std::lock_guard<const hx::threading::Lockable> hold(mListeners);
  return mListeners.size();
}

void ClipboardLCI::notifyListeners(const std::function<void(IClipboardEvent&)>& call)
{
  // An instance that is ending tells nobody.
  if (isShutDown()) return;
  const SmartPtr<ClipboardLCI> self(this);
  std::lock_guard<const hx::threading::Lockable> hold(mListeners);
  // A listener may unregister itself (or another) from within its call.
  const std::vector<IClipboardEvent*> listeners(mListeners.begin(), mListeners.end());
  for (IClipboardEvent* listener : listeners)
    if (mListeners.count(listener) != 0) call(*listener);
}

void ClipboardLCI::raiseChanged(const FormatList& formats, unsigned int contentId)
{
  if (isShutDown()) return;
  const SmartPtr<ClipboardLCI> self(this);
  notifyListeners([&](IClipboardEvent& l) { l.onClipboardChanged(self, formats, contentId); });
}

void ClipboardLCI::raiseRendering(const FormatList& formats, bool renderAll)
{
  if (isShutDown()) return;
  const SmartPtr<ClipboardLCI> self(this);
  notifyListeners([&](IClipboardEvent& l) { l.onClipboardRendering(self, formats, renderAll); });
}

void ClipboardLCI::raiseReleased()
{
  if (isShutDown()) return;
  const SmartPtr<ClipboardLCI> self(this);
  notifyListeners([&](IClipboardEvent& l) { l.onClipboardReleased(self); });
}

ClipboardLCI::PendingOperation::PendingOperation(ClipboardLCI& clipboard) : mEvent(clipboard.mPendingOperations)
{
  mEvent->IncrementTicks();
}

ClipboardLCI::PendingOperation::~PendingOperation() { mEvent->DecrementTicks(); }

}  // namespace service
