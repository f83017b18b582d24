#include "delegate/CallBack.h"

#include "log/FullLog.h"
#include "threading/ReaderWriterHolds.h"

namespace hx::delegate {

using WriteGuard = threading::WriteHold;

CallBack::CallBack() : mSignals(std::make_unique<Sets>()) {}

CallBack::CallBack(const CallBack&) : CallBack() {}

CallBack::~CallBack()
{
  if (hasConnectedSlots() != 0) {
    HX_LOG(LogError) << "YOU have to call disconnect_all on derived classes' destructor";
    disconnect_all();
  }
}

void CallBack::connect(comfort::SignalObserver* set)
{
  WriteGuard guard(mLock);
  if (mSignals->size() > mPruneThreshold) {
    for (auto it = mSignals->begin(); it != mSignals->end();) {
      if ((*it)->GetNumberSlots() == 0)
        it = mSignals->erase(it);
      else
        ++it;
    }
    mPruneThreshold = static_cast<std::uint32_t>(mSignals->size()) + 16;
  }
  mSignals->insert(SmartPtr<comfort::SignalObserver>(set));
}

void CallBack::disconnect_all()
{
  for (;;) {
    SmartPtr<comfort::SignalObserver> set;
    {
      WriteGuard guard(mLock);
      if (mSignals->empty()) return;
      set = *mSignals->begin();
      mSignals->erase(mSignals->begin());
    }
    set->disconnect(this);
  }
}

std::uint32_t CallBack::hasConnectedSlots() const
{
  const bool taken = mLock.acquire_read();
  std::uint32_t n = 0;
  for (const auto& set : *mSignals)
    if (set->hasConnectedSlots()) ++n;
  if (taken) mLock.release_read();
  return n;
}

}  // namespace hx::delegate
