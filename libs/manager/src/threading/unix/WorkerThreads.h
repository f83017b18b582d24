#pragma once
// Blocking jobs of the process layer (waiting for a process to end, reaping
// children nobody waits for) each run on a worker thread of their own.
//
// A job that runs long asks workerAskedToFinish() between its steps and
// returns when it is true; finishWorkers() raises that request for every
// running job and waits for all of them, and the end of the program does the
// same. Safe from any thread.
#include <functional>

namespace hx::threading::detail {

// Starts `job` on a new worker thread and returns at once. At the end of the
// program (once the workers have been finished) the job is dropped.
void runOnWorker(std::function<void()> job);

// On a worker thread: whether its job has been asked to finish. False on
// any other thread.
bool workerAskedToFinish();

// Asks every running job to finish and waits until all have returned. Jobs
// started afterwards run normally.
void finishWorkers();

}  // namespace hx::threading::detail
