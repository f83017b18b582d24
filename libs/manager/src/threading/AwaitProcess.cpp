#include "threading/AwaitProcess.h"

#include "delegate/FunctorBox.h"
#include "threading/Post.h"
#include "threading/Process.h"
#include "threading/ThreadObj.h"
#include "time/Clock.h"

#include <memory>

namespace hx::threading {
namespace {

// True when the thread this runs on has been asked to finish (a pool worker
// while its pool goes away).
bool finishRequested()
{
  const ThreadObj* self = ThreadObj::currentThreadObj();
  return self != nullptr && self->receivedFinish();
}

ErrorID outcome(ErrorID id, const Process& process, bool finishing)
{
  ErrorID result = id;
  if (finishing) merge(&result, sl_ObjectIsFinishing);
  if (process.isRunning()) merge(&result, hx_CouldNotExecuteProcess);
  return result;
}

// One wait handed to the pool. A pool that goes away before a worker took
// the wait releases it without running it; the receiver then still hears
// that the wait was asked to finish, on the thread that ends the pool.
class PooledWait {
public:
  PooledWait(ErrorID id, long processId, long timeoutMs, const boost::function<void(ErrorID)>& onResult)
      : mId(id), mProcessId(processId), mTimeoutMs(timeoutMs), mOnResult(onResult)
  {
  }
  ~PooledWait()
  {
    if (mRan || mOnResult.empty()) return;
    mOnResult(outcome(mId, Process(mProcessId), true));
  }
  PooledWait(const PooledWait&) = delete;
  PooledWait& operator=(const PooledWait&) = delete;

  void run()
  {
    mRan = true;
    awaitStop(mId, mProcessId, mTimeoutMs, mOnResult);
  }

private:
  const ErrorID mId;
  const long mProcessId;
  const long mTimeoutMs;
  const boost::function<void(ErrorID)> mOnResult;
  bool mRan = false;
};

}  // namespace

void awaitPsStop(ErrorID id, long processId, long timeoutMs, const boost::function<void(ErrorID)>& onResult)
{
  auto wait = std::make_shared<PooledWait>(id, processId, timeoutMs, onResult);
  post2pool(SmartPtr<delegate::Foo_w_ArgsBase>(delegate::wrap([wait] { wait->run(); })));
}

void awaitStop(ErrorID id, long processId, long timeoutMs, const boost::function<void(ErrorID)>& onResult)
{
  const Process process(processId);
  const std::uint64_t start = hx::time::time_ms();
  while (process.isRunning() && !finishRequested()) {
    Sleep(kAwaitPollPauseMs);
    Sleep(kAwaitPollExtraPauseMs);
    if (timeoutMs >= 0 && hx::time::time_ms() >= start + static_cast<std::uint64_t>(timeoutMs)) break;
  }
  const ErrorID result = outcome(id, process, finishRequested());
  if (!onResult.empty()) onResult(result);
}

}  // namespace hx::threading
