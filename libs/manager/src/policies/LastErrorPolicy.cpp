#include "policies/LastErrorPolicy.h"

#include "delegate/FunctorBox.h"
#include "threading/ThreadObj.h"

namespace hx {
namespace {

// The queued notification: emits the last error as it is when it runs.
struct EmitLastError {
  delegate::signal<void(ErrorID)> signal;
  std::shared_ptr<std::atomic<ErrorID>> lastError;
  void operator()() const
  {
    if (!signal.observer().isEmpty()) signal(lastError->load());
  }
};

}  // namespace

LastErrorPolicy::LastErrorPolicy()
    : mLastError(std::make_shared<std::atomic<ErrorID>>(NoError)), mThread(threading::ThreadObj::currentThreadObj())
{
}

LastErrorPolicy::~LastErrorPolicy() = default;

void LastErrorPolicy::attach(threading::ThreadObj* thread) { mThread = thread; }

void LastErrorPolicy::detach() { mThread = nullptr; }

ErrorID LastErrorPolicy::lastError() const { return mLastError->load(); }

void LastErrorPolicy::lastError(ErrorID error)
{
  if (mLastError->exchange(error) != error) notifyError();
}

void LastErrorPolicy::notifyError()
{
  if (mErrorSignal.GetNumberConnectedSlots() == 0) return;
  threading::ThreadObj* current = threading::ThreadObj::currentThreadObj();
  if (current == nullptr) {
    mErrorSignal(mLastError->load());
    return;
  }
  const std::uint64_t executed = current->getExecutedCommands();
  if (current == mNotifiedOn && executed == mNotifiedAt && executed != 0) return;
  if (!current->post(SmartPtr<delegate::Foo_w_ArgsBase>(delegate::wrap(EmitLastError{mErrorSignal, mLastError})))
           .second)
    return;
  mNotifiedAt = executed;
  mNotifiedOn = current;
}

}  // namespace hx
