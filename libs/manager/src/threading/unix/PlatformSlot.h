#pragma once
// hx::threading::posix::PlatformSlot: the process-wide instance of one
// interface of the Linux layer, made by its factory on first use and
// replaceable as a whole (tests put fakes in). Replace only while no other
// thread uses the instance; the reference that get() returns lasts until the
// next replacement.
#include <memory>
#include <mutex>
#include <utility>

namespace hx::threading::posix {

template <class Interface>
class PlatformSlot {
public:
  using Factory = std::unique_ptr<Interface> (*)();

  explicit PlatformSlot(Factory factory) : mFactory(factory) {}
  PlatformSlot(const PlatformSlot&) = delete;
  PlatformSlot& operator=(const PlatformSlot&) = delete;

  Interface& get()
  {
    std::lock_guard<std::mutex> guard(mLock);
    if (!mInstance) mInstance = mFactory();
    return *mInstance;
  }

  // Installs `next` (null: the factory's instance again, made on next use)
  // and returns the instance it replaces (null when none was made yet).
  std::unique_ptr<Interface> replace(std::unique_ptr<Interface> next)
  {
    std::lock_guard<std::mutex> guard(mLock);
    std::swap(mInstance, next);
    return next;
  }

private:
  std::mutex mLock;
  Factory mFactory;
  std::unique_ptr<Interface> mInstance;
};

// The one slot of `Interface`, whose default instance is a `Linux`.
template <class Interface, class Linux>
PlatformSlot<Interface>& platformSlot()
{
  static PlatformSlot<Interface> instance([]() -> std::unique_ptr<Interface> { return std::make_unique<Linux>(); });
  return instance;
}

}  // namespace hx::threading::posix
