#pragma once
// hx::threading::GetThreadEvent: the process-wide signal of thread life. A
// thread launched by hx::threading::Thread::Start raises it on itself with
// (its system id, STATE_RUNNING) before its body runs and with (its system
// id, STATE_FINISHED) after its body returned, holding no lock. Adopted
// threads (the main thread, waits through a temporary thread object) and
// threads the foundation did not start raise nothing, so per-thread caches
// that connect to it still need a clean-up of their own for those.
//
// Receivers connected without a thread are called directly on the thread
// whose life is reported. The signal is made on first use (thread-safe) and
// is never destroyed, so threads that end during the process's exit still
// find it.
#include "delegate/Signal.h"
#include "threading/Thread.h"

#include <pthread.h>

namespace hx::threading {

using ThreadEvent = delegate::signal2<pthread_t, Thread::State>;

ThreadEvent& GetThreadEvent();

}  // namespace hx::threading
