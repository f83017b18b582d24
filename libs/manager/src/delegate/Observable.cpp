#include "delegate/Observable.h"

#include "delegate/FunctorBox.h"
#include "delegate/bind_w_args.h"
#include "threading/ThreadObj.h"

#include <boost/make_shared.hpp>

namespace hx::delegate {

Observable::Observable() : mLifeToken(boost::make_shared<bool>(true)) {}

Observable::~Observable() { mLifeToken.reset(); }

void Observable::notifyChange()
{
  if (mChanged.GetNumberConnectedSlots() == 0) return;
  threading::ThreadObj* current = threading::ThreadObj::currentThreadObj();
  if (current == nullptr) {
    mChanged();
    return;
  }
  const std::uint64_t started = current->getExecutedCommands();
  if (current == mPendingThread && mPendingSeq != ~std::uint64_t{0} && mPendingSeq >= started) return;
  const auto queued = current->post(SmartPtr<Foo_w_ArgsBase>(wrap(mChanged)));
  if (!queued.second) return;
  mPendingSeq = queued.first;
  mPendingThread = current;
}

void Observable::postNotifyChange()
{
  boost::weak_ptr<bool> alive(mLifeToken);
  threading::post2current(SmartPtr<Foo_w_ArgsBase>(bind_w_args(&deliverNotifyChange, this, alive, nullptr, nullptr)));
}

void deliverNotifyChange(Observable* observable, boost::weak_ptr<bool> alive)
{
  if (!alive.lock()) return;
  observable->notifyChange();
}

}  // namespace hx::delegate
