#pragma once
// hx::mem::SharedRef: an intrusive counted reference to a hx::mem::SharedCount
// object (a slice or a block of the chained buffer). The last reference
// deletes the object through its class's operator delete (its pool). One
// SharedRef object is not itself thread-safe; the count it holds is.
#include <cstddef>
#include <utility>

namespace hx::mem {

template <class T>
class SharedRef {
public:
  SharedRef() noexcept = default;
  SharedRef(std::nullptr_t) noexcept {}
  explicit SharedRef(T* p) noexcept : mPtr(p)
  {
    if (mPtr) mPtr->addRef();
  }
  SharedRef(const SharedRef& other) noexcept : SharedRef(other.mPtr) {}
  SharedRef(SharedRef&& other) noexcept : mPtr(std::exchange(other.mPtr, nullptr)) {}
  ~SharedRef() { drop(mPtr); }

  SharedRef& operator=(const SharedRef& other) noexcept
  {
    reset(other.mPtr);
    return *this;
  }
  SharedRef& operator=(SharedRef&& other) noexcept
  {
    if (this != &other) drop(std::exchange(mPtr, std::exchange(other.mPtr, nullptr)));
    return *this;
  }

  void reset(T* p = nullptr) noexcept
  {
    if (p) p->addRef();
    drop(std::exchange(mPtr, p));
  }

  T* get() const noexcept { return mPtr; }
  T* operator->() const noexcept { return mPtr; }
  T& operator*() const noexcept { return *mPtr; }
  explicit operator bool() const noexcept { return mPtr != nullptr; }

  friend bool operator==(const SharedRef& a, const SharedRef& b) noexcept { return a.mPtr == b.mPtr; }
  friend bool operator==(const SharedRef& a, const T* b) noexcept { return a.mPtr == b; }

private:
  static void drop(T* p) noexcept
  {
    if (p && p->releaseRef()) delete p;
  }

  T* mPtr = nullptr;
};

}  // namespace hx::mem
