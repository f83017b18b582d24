#pragma once
// hx::threading::SaveCounter: a 32-bit counter whose every change is atomic.
// Shared through hx::smart_ptr::CreatePtrType<SaveCounter> it serves as the
// liveness counter of a signal connection: 1 while live, 0 once dead.
#include <atomic>
#include <cstdint>

namespace hx::threading {

class SaveCounter {
public:
  explicit SaveCounter(std::uint32_t value = 0) : mValue(value) {}
  SaveCounter(const SaveCounter&) = delete;
  SaveCounter& operator=(const SaveCounter&) = delete;

  std::uint32_t get() const { return mValue.load(std::memory_order_acquire); }
  void set(std::uint32_t value) { mValue.store(value, std::memory_order_release); }
  // Both return the new value.
  std::uint32_t increment() { return mValue.fetch_add(1) + 1; }
  std::uint32_t decrement() { return mValue.fetch_sub(1) - 1; }

private:
  std::atomic<std::uint32_t> mValue;
};

}  // namespace hx::threading
