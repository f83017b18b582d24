// The per-thread current blocks of hx::mem::MemoryAtomList.
//
// Every thread that appends owns one slice over the free part of one block.
// The slices live in a process-wide map from thread id to slice (taken under
// its lock only to register, to drop a finished thread and at Exit); a
// thread-local pointer to the thread's own entry keeps the hot path free of
// the lock. A thread registers on its first append (or through the thread
// event's ManageThreadStates); its entry goes when its thread-local storage
// is destroyed at thread exit, or when the thread event reports it finished.
#include "mem/MemoryAtomList.h"

#include <map>
#include <mutex>

namespace hx::mem {

std::atomic<int> MemoryAtomList::calls{0};

namespace {

constexpr int kStateRunning = 2;
constexpr int kStateFinished = 3;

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
