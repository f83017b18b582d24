#pragma once
// Waiting for a process to end, without blocking the caller.
//
// awaitPsStop returns at once; a worker of the process-wide thread pool polls
// the process about every 51 ms (a 50 ms and a 1 ms pause) until it has ended,
// the time limit has passed or the worker is asked to finish (the pool goes
// away), and then calls onResult there with: `id` when it is an error;
// otherwise sl_ObjectIsFinishing when the worker was asked to finish;
// otherwise hx_CouldNotExecuteProcess when the process still runs; otherwise
// NoError. So NoError is only ever reported after the process has ended. A
// wait that no worker took before the pool went away reports as one asked to
// finish, on the thread that ends the pool. A receiver that must run on its
// own thread passes a callback that posts there. An empty callback is not
// called.
#include "ErrorID.h"

#include <boost/function.hpp>

namespace hx::threading {

// The pauses between two looks at the process.
constexpr unsigned int kAwaitPollPauseMs = 50;
constexpr unsigned int kAwaitPollExtraPauseMs = 1;

// `timeoutMs` below 0 means no limit; a process id of 0 or below never runs.
void awaitPsStop(ErrorID id, long processId, long timeoutMs, const boost::function<void(ErrorID)>& onResult);
// The wait itself, on the calling thread; it is asked to finish when the
// calling thread object is.
void awaitStop(ErrorID id, long processId, long timeoutMs, const boost::function<void(ErrorID)>& onResult);

}  // namespace hx::threading
