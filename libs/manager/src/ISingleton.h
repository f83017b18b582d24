#pragma once
// hx::ISingleton<T> holds the one process-wide instance of a type T, to be
// found from anywhere without passing it around (the application object, the
// layer timer, the thread pool, many services).
//
//   class Pool : public hx::ISingleton<Pool> { ... };
//   Pool* p = Pool::GetDynamicSingletonPtr(16);   // made on first use
//   Pool::ReleaseSingleton();                     // by the owner, at the end
//
// The first T constructed becomes the instance; a further T is an ordinary
// object that the holder does not reach. Creation and release take the type's
// own recursive lock; reading the instance takes none, so instances are made
// during start-up before other threads use them and released after those
// threads have ended.
#include <mutex>
#include <utility>

namespace hx {

class ISingletonBase {
protected:
  ISingletonBase() = default;
  ISingletonBase(const ISingletonBase&) = default;
  ISingletonBase& operator=(const ISingletonBase&) = default;
  // Virtual so that the holder deletes an instance as the type it is.
  virtual ~ISingletonBase();
};

template <typename T>
class ISingleton : private ISingletonBase {
public:
  // The instance, or null when there is none.
  static T* GetSingletonPtr() { return pSingletonPtr ? static_cast<T*>(pSingletonPtr) : nullptr; }

  // The instance; when there is none, one is made on the heap from `args`
  // and the holder owns it.
  template <typename... Args>
  static T* GetDynamicSingletonPtr(Args&&... args)
  {
    std::lock_guard<std::recursive_mutex> lock(gSingletonLock);
    if (!pSingletonPtr) {
      new T(std::forward<Args>(args)...);  // registers itself
      isDynamic = true;
    }
    return GetSingletonPtr();
  }

  // Deletes the instance, if there is one, and forgets it.
  static void ReleaseSingleton()
  {
    std::lock_guard<std::recursive_mutex> lock(gSingletonLock);
    delete pSingletonPtr;  // the instance stays reachable while its destructor runs
    pSingletonPtr = nullptr;
    isDynamic = false;
  }

  // True when the holder made the instance itself.
  static bool IsDynamicSingleton() { return isDynamic; }

protected:
  ISingleton()
  {
    std::lock_guard<std::recursive_mutex> lock(gSingletonLock);
    if (!pSingletonPtr) pSingletonPtr = this;
  }
  ISingleton(const ISingleton&) : ISingleton() {}
  ISingleton& operator=(const ISingleton&) { return *this; }
  // An instance that ends without a release (one made on the stack, say)
  // unregisters itself, so that the holder never hands out a dead object.
  ~ISingleton() override
  {
    std::lock_guard<std::recursive_mutex> lock(gSingletonLock);
    if (pSingletonPtr == this) {
      pSingletonPtr = nullptr;
      isDynamic = false;
    }
  }

private:
  // Kept as the holder's own base: the T part of an object is usable only
  // once its constructor has finished.
  static inline ISingleton* pSingletonPtr = nullptr;
  static inline std::recursive_mutex gSingletonLock;
  static inline bool isDynamic = false;
};

}  // namespace hx
