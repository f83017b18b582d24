#pragma once
// Control-flow traces: a fixed table of slots that code passing a point of
// interest (the end of a process-wide registry, for example) writes into, so
// that a crash dump or a debugger shows which of those points were reached,
// by which thread and in which order. Each user owns the slot numbers it
// writes; a slot number outside the table is ignored.
//
// Any thread may write a trace at any time, also during static destruction:
// the table is constant-initialised and never destroyed.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace hx::debug {

struct ControlFlowTrace {
  std::atomic<std::uint32_t> mHits{0};
  std::atomic<const void*> mObject{nullptr};
  std::atomic<std::uint64_t> mThreadId{0};
  std::atomic<std::uint32_t> mSequence{0};
};

constexpr std::size_t cControlFlowSlots = 64;

extern ControlFlowTrace gControlFlow[cControlFlowSlots];
// The running sequence number, raised for every trace written.
extern std::atomic<std::uint32_t> gControlCountTraces;

// Counts a hit in `slot` and records the object, the calling thread and the
// next sequence number.
void traceControlFlow(std::size_t slot, const void* object);

}  // namespace hx::debug
