#pragma once
// service::block_device::SizeCounter: the bytes of block data that the
// masters of one stream object cache hold, changed only by atomic
// additions and subtractions from the masters' threads.
#include <atomic>
#include <cstdint>

namespace service::block_device {

class SizeCounter {
public:
  explicit SizeCounter(std::uint32_t value = 0) : mValue(value) {}
  SizeCounter(const SizeCounter&) = delete;
  SizeCounter& operator=(const SizeCounter&) = delete;
  std::uint32_t get() const { return mValue.load(std::memory_order_acquire); }
  // Adds a signed amount; the new value.
  std::uint32_t add(std::int64_t delta)
  {
    const auto step = static_cast<std::uint32_t>(delta);
    return mValue.fetch_add(step, std::memory_order_acq_rel) + step;
  }

private:
  std::atomic<std::uint32_t> mValue;
};

}  // namespace service::block_device
