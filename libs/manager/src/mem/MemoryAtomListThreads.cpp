// The per-thread current blocks of hx::mem::MemoryAtomList.
//
// Every thread that appends owns one slice over the free part of one block.
// The slices live in a process-wide map from thread id to slice (taken under
// its lock only to register, to drop a finished thread and at Exit); a
// thread-local pointer to the thread's own entry keeps the hot path free of
// the lock. Between Init and Exit the thread event (threading/ThreadEvent.h)
// registers every thread the foundation launches when it starts and drops
// its entry when its body has returned. Any other thread registers on its
// first append; every entry still there goes when its thread's thread-local
// storage is destroyed at thread exit.
#include "mem/MemoryAtomList.h"

#include "delegate/CallBack.h"
#include "threading/ThreadEvent.h"

#include <map>
#include <mutex>

namespace hx::mem {

std::atomic<int> MemoryAtomList::calls{0};

namespace {

constexpr int kStateRunning = threading::Thread::STATE_RUNNING;
constexpr int kStateFinished = threading::Thread::STATE_FINISHED;

struct Manager {
  std::mutex lock;
  std::map<pthread_t, SharedRef<MemoryAtom>> entries;
};

// Never destroyed: threads may finish after the process's statics are gone.
Manager& memoryAtomManager()
{
  static Manager* const manager = new Manager;
  return *manager;
}

// Bumped by Exit, which invalidates every thread's cached entry at once.
std::atomic<unsigned> gGeneration{1};

// The calling thread's map entry and the generation it was registered in;
// plain thread-locals, so the hot path reads them without any guard.
thread_local SharedRef<MemoryAtom>* tSlot = nullptr;
thread_local unsigned tGeneration = 0;
// Set once the thread's clean-up ran; appends made by later thread-local
// destructors then go through the map without caching.
thread_local bool tEntryGone = false;

// Drops the thread's entry when the thread ends; constructed on registration.
struct ThreadExit {
  ~ThreadExit();
};
thread_local ThreadExit tExit;

ThreadExit::~ThreadExit()
{
  tEntryGone = true;
  if (!tSlot) return;
  tSlot = nullptr;
  Manager& m = memoryAtomManager();
  std::lock_guard<std::mutex> guard(m.lock);
  if (tGeneration == gGeneration.load()) m.entries.erase(pthread_self());
}

// The calling thread's entry, registering it when needed; with the map's lock held.
SharedRef<MemoryAtom>& registerLocked(Manager& m, pthread_t thread)
{
  SharedRef<MemoryAtom>& slot = m.entries[thread];
  if (!slot) slot.reset(new MemoryAtom());
  if (pthread_equal(thread, pthread_self()) && !tEntryGone) {
    static_cast<void>(&tExit);  // makes sure the clean-up runs at thread exit
    tSlot = &slot;
    tGeneration = gGeneration.load();
  }
  return slot;
}

// Hands the thread event on to ManageThreadStates. A receiver of its own,
// never destroyed, so that Exit cuts exactly this connection.
class ThreadStateReceiver : public delegate::CallBack {
public:
  void onThreadEvent(pthread_t thread, threading::Thread::State state)
  {
    MemoryAtomList::ManageThreadStates(thread, state);
  }
};

ThreadStateReceiver& threadStateReceiver()
{
  static ThreadStateReceiver* const receiver = new ThreadStateReceiver;
  return *receiver;
}

SharedRef<MemoryAtom>& currentSlot()
{
  if (tSlot && tGeneration == gGeneration.load(std::memory_order_relaxed)) return *tSlot;
  Manager& m = memoryAtomManager();
  std::lock_guard<std::mutex> guard(m.lock);
  return registerLocked(m, pthread_self());
}

}  // namespace

hx::ErrorID MemoryAtomList::Init()
{
  ++calls;
  // A second Init finds the connection made and keeps it.
  threading::GetThreadEvent().connect(&threadStateReceiver(), &ThreadStateReceiver::onThreadEvent);
  ManageThreadStates(pthread_self(), kStateRunning);
  return hx::NoError;
}

void MemoryAtomList::Exit()
{
  Manager& m = memoryAtomManager();
  {
    std::lock_guard<std::mutex> guard(m.lock);
    m.entries.clear();
    ++gGeneration;
  }
  threading::GetThreadEvent().disconnect(&threadStateReceiver());
  --calls;
}

void MemoryAtomList::ManageThreadStates(pthread_t thread, int state)
{
  Manager& m = memoryAtomManager();
  std::lock_guard<std::mutex> guard(m.lock);
  if (state == kStateRunning) {
    registerLocked(m, thread);
  } else if (state == kStateFinished) {
    m.entries.erase(thread);
    if (pthread_equal(thread, pthread_self())) tSlot = nullptr;
  }
}

MemoryAtom& MemoryAtomList::GetMemoryAtomAllocator() { return *currentSlot(); }

MemoryAtom& MemoryAtomList::TakeFreshMemoryAtomAllocator()
{
  SharedRef<MemoryAtom>& slot = currentSlot();
  slot.reset(new MemoryAtom());
  return *slot;
}

}  // namespace hx::mem
