#include "threading/unix/WorkerThreads.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace hx::threading::detail {
namespace {

struct Worker {
  std::atomic<bool> askedToFinish{false};
  std::atomic<bool> done{false};
  std::thread thread;
};

thread_local Worker* tCurrentWorker = nullptr;
// Set once the workers have been finished at the end of the program; jobs
// handed in later (by static objects going away) are dropped.
std::atomic<bool> gWorkersGone{false};

class Workers {
public:
  ~Workers()
  {
    gWorkersGone = true;
    finishAll();
  }

  void start(std::function<void()> job)
  {
    std::lock_guard<std::mutex> guard(mLock);
    joinDoneLocked();
    auto worker = std::make_shared<Worker>();
    Worker* raw = worker.get();
    worker->thread = std::thread([raw, job = std::move(job)]() {
      tCurrentWorker = raw;
      job();
      tCurrentWorker = nullptr;
      raw->done = true;
    });
    mWorkers.push_back(std::move(worker));
  }

  void finishAll()
  {
    std::list<std::shared_ptr<Worker>> running;
    {
      std::lock_guard<std::mutex> guard(mLock);
      running.swap(mWorkers);
    }
    for (auto& worker : running) worker->askedToFinish = true;
    for (auto& worker : running)
      if (worker->thread.joinable()) worker->thread.join();
  }

private:
  void joinDoneLocked()
  {
    for (auto it = mWorkers.begin(); it != mWorkers.end();) {
      if ((*it)->done) {
        (*it)->thread.join();
        it = mWorkers.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::mutex mLock;
  std::list<std::shared_ptr<Worker>> mWorkers;
};

Workers& workers()
{
  static Workers instance;
  return instance;
}

}  // namespace

void runOnWorker(std::function<void()> job)
{
  if (gWorkersGone) return;
  workers().start(std::move(job));
}

bool workerAskedToFinish() { return tCurrentWorker != nullptr && tCurrentWorker->askedToFinish; }

void finishWorkers() { workers().finishAll(); }

}  // namespace hx::threading::detail
