#include "threading/AwaitProcess.h"

#include "threading/Process.h"
#include "threading/unix/WorkerThreads.h"
#include "time/Clock.h"

#include <chrono>
#include <thread>

namespace hx::threading {

void awaitPsStop(ErrorID id, long processId, long timeoutMs, const boost::function<void(ErrorID)>& onResult)
{
  detail::runOnWorker([id, processId, timeoutMs, onResult]() { awaitStop(id, processId, timeoutMs, onResult); });
}

void awaitStop(ErrorID id, long processId, long timeoutMs, const boost::function<void(ErrorID)>& onResult)
{
  const Process process(processId);
  const std::uint64_t start = hx::time::time_ms();
  while (process.isRunning() && !detail::workerAskedToFinish()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kAwaitPollPauseMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(kAwaitPollExtraPauseMs));
    if (timeoutMs >= 0 && hx::time::time_ms() >= start + static_cast<std::uint64_t>(timeoutMs)) break;
  }
  ErrorID result = id;
  if (detail::workerAskedToFinish()) merge(&result, sl_ObjectIsFinishing);
  if (process.isRunning()) merge(&result, hx_CouldNotExecuteProcess);
  if (!onResult.empty()) onResult(result);
}

}  // namespace hx::threading
