#include "debug/ControlFlow.h"

#include <pthread.h>

namespace hx::debug {

constinit ControlFlowTrace gControlFlow[cControlFlowSlots];
constinit std::atomic<std::uint32_t> gControlCountTraces{0};

void traceControlFlow(std::size_t slot, const void* object)
{
  if (slot >= cControlFlowSlots) return;
  ControlFlowTrace& trace = gControlFlow[slot];
  trace.mHits.fetch_add(1, std::memory_order_relaxed);
  trace.mObject.store(object, std::memory_order_relaxed);
  trace.mThreadId.store(static_cast<std::uint64_t>(pthread_self()), std::memory_order_relaxed);
  trace.mSequence.store(gControlCountTraces.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

}  // namespace hx::debug
