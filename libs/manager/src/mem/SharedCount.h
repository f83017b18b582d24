#pragma once
// hx::mem::SharedCount: the atomic reference count of the buffer's slices and
// blocks, held through hx::mem::SharedRef. Deliberately lighter than the
// framework's reference-counted object: a slice or block has no owner
// thread, is deleted wherever its last reference goes, and is made and
// dropped at a high rate. Counting is safe from any thread.
#include <atomic>
#include <cstdint>

namespace hx::mem {

class SharedCount {
public:
  void addRef() const noexcept { mRefCount.fetch_add(1, std::memory_order_relaxed); }
  // True when the caller dropped the last reference and must delete the object.
  bool releaseRef() const noexcept { return mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  std::uint32_t refCount() const noexcept { return mRefCount.load(std::memory_order_acquire); }

protected:
  SharedCount() noexcept = default;
  SharedCount(const SharedCount&) = delete;
  SharedCount& operator=(const SharedCount&) = delete;
  ~SharedCount() = default;

private:
  mutable std::atomic<std::uint32_t> mRefCount{0};
};

}  // namespace hx::mem
