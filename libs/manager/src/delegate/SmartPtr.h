#pragma once
// SmartPtr: the typed intrusive smart pointer of the program. Copies take a
// counted reference on the target's hx::smart_ptr::Obj base, reset,
// reassignment and destruction drop one; the last release deletes the object
// on its owner thread (see Obj). An empty pointer is valid and tests false.
//
// The target type must derive from hx::smart_ptr::Obj (or be wrapped by
// hx::smart_ptr::CreatePtrType). Destroying and copying a pointer do not
// need the target type to be complete; constructing one from a raw pointer
// does. A pointer object must not be written by two threads at once.
#include "delegate/SmartPtrBase.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace hx::smart_ptr {

template <class T>
class SmartPtr : public SmartPtrBase {
  template <class U> friend class SmartPtr;

public:
  using element_type = T;

  SmartPtr() noexcept = default;
  SmartPtr(std::nullptr_t) noexcept {}
  // Counts the object (state counted), or gives an empty pointer for null.
  SmartPtr(T* object) { assign(toObj(object), toTarget(object)); }
  // With `counted` false the pointer refers to the object without counting
  // it; the object's life is then managed elsewhere.
  SmartPtr(T* object, bool counted)
  {
    if (counted) {
      assign(toObj(object), toTarget(object));
    } else {
      mObj = toObj(object);
      mTarget = toTarget(object);
    }
  }
  SmartPtr(const SmartPtr& other) : SmartPtrBase(other) {}
  SmartPtr(SmartPtr&& other) noexcept { steal(other); }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  SmartPtr(const SmartPtr<U>& other) : SmartPtrBase(other)
  {
    mTarget = toTarget(other.get());
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  SmartPtr(SmartPtr<U>&& other) noexcept
  {
    T* target = other.get();
    steal(other);
    mTarget = toTarget(target);
  }
  ~SmartPtr() { dec(released, nullptr); }

  SmartPtr& operator=(const SmartPtr& other)
  {
    assign(other, other.mTarget);
    return *this;
  }
  SmartPtr& operator=(SmartPtr&& other) noexcept
  {
    if (this != &other) {
      SmartPtr keep(std::move(other));
      swap(keep);
    }
    return *this;
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  SmartPtr& operator=(const SmartPtr<U>& other)
  {
    assign(other, toTarget(other.get()));
    return *this;
  }
  SmartPtr& operator=(T* object)
  {
    assign(toObj(object), toTarget(object));
    return *this;
  }
  SmartPtr& operator=(std::nullptr_t)
  {
    reset();
    return *this;
  }

  void reset() { assign(static_cast<Obj*>(nullptr), nullptr); }
  void swap(SmartPtr& other) noexcept
  {
    std::swap(mFlags, other.mFlags);
    std::swap(mObj, other.mObj);
    std::swap(mTarget, other.mTarget);
  }

  T* get() const { return static_cast<T*>(mTarget); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return mTarget != nullptr; }

  template <class U> bool operator==(const SmartPtr<U>& other) const { return get() == other.get(); }
  bool operator==(const T* other) const { return get() == other; }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  template <class U> bool operator<(const SmartPtr<U>& other) const { return get() < other.get(); }

private:
  static Obj* toObj(T* object)
  {
    return object ? static_cast<Obj*>(const_cast<std::remove_cv_t<T>*>(object)) : nullptr;
  }
  static void* toTarget(T* object) { return const_cast<std::remove_cv_t<T>*>(object); }
};

}  // namespace hx::smart_ptr

using hx::smart_ptr::SmartPtr;
