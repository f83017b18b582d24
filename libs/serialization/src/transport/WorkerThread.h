#pragma once
// sl::WorkerThread<Type>: a process-wide worker thread whose life is bound
// to the serialization library: made by the first getSingleton() while the
// library is started, dropped with the first phase (LAYER_RELEASE_BEGINS)
// of its release. Type names the thread through its static `cName`.
//
// getSingleton and onShutdown are safe from any thread (gCreateLock); the
// thread's queue takes posts from any thread. The destructor finishes and
// joins the thread, running what is still queued; it runs on the thread
// that drops the last reference, which must not be the worker itself.
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "lifetime/Serialization.h"
#include "lifetime/SerializationLifetime.h"
#include "threading/Lockable.h"
#include "threading/ThreadObj.h"

#include <mutex>

namespace sl {

template <class Type>
class WorkerThread : public hx::threading::ThreadObj, public hx::delegate::CallBack {
public:
  // The instance, made when there is none and the library is started; null
  // while it is not started.
  static WorkerThread* getSingleton()
  {
    std::lock_guard<const hx::threading::Lockable> hold(gCreateLock);
    if (gInitialized) return gSingleton.get();
    if (!IsSerializationInitialized()) return nullptr;
    gSingleton = SmartPtr<WorkerThread>(new WorkerThread());
    // Called on the emitting thread: the drop below joins the worker, which
    // it could not do from the worker itself.
    getSerializationLifetimeEvent()->connect(gSingleton.get(), &WorkerThread::onShutdown);
    gInitialized = true;
    return gSingleton.get();
  }

  void onShutdown(LAYER_LIFETIME phase)
  {
    SmartPtr<WorkerThread> dropped;
    {
      std::lock_guard<const hx::threading::Lockable> hold(gCreateLock);
      if (!gInitialized || phase != LAYER_RELEASE_BEGINS) return;
      disconnect_all();
      gInitialized = false;
      dropped.swap(gSingleton);
    }
    // Released outside the lock: the join may wait for queued work that
    // itself asks for the singleton.
  }

  ~WorkerThread() override
  {
    disconnect_all();
    FinishThread();
  }

private:
  WorkerThread() : hx::threading::ThreadObj(Type::cName, false, true) { Start(); }

  static inline SmartPtr<WorkerThread> gSingleton;
  static inline hx::threading::Lockable gCreateLock;
  static inline bool gInitialized = false;
};

// The thread of the connection settings managers' detection jobs.
struct ConnectionSettings_WorkerThread_Type {
  static constexpr const char* cName = "ConnectionSettings_WorkerThread";
};
using ConnectionSettingsWorkerThread = WorkerThread<ConnectionSettings_WorkerThread_Type>;

}  // namespace sl
