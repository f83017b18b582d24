#pragma once
// hx::smart_ptr::SmartPtrBase: the untyped part of every SmartPtr. It keeps
// the counted base of the target and the target as the typed pointer sees it,
// so a typed access needs no conversion and pointers to different bases of
// one object share its count.
//
// A pointer object is not synchronised: one pointer must not be written by
// two threads at once. The objects it refers to may be shared freely.
#include "delegate/Obj.h"

#include <cstdint>

namespace hx::smart_ptr {

class SmartPtrBase {
public:
  enum fixed_flags : std::uint8_t {
    counted = 0,    // holds one counted reference on mObj
    uncounted = 1,  // empty, or refers to an object without counting it
    released = 3,   // the pointer's life has ended
  };

  // Deletes an object whose count has reached 0; while a keep-alive guard
  // still holds it the deletion is retried later on the calling thread.
  static void del(Obj* obj);

  Obj* getObj() const { return mObj; }
  fixed_flags getFlags() const { return static_cast<fixed_flags>(mFlags & 3); }

protected:
  SmartPtrBase() = default;
  // Copies state, object and target; takes a count when the source holds one.
  SmartPtrBase(const SmartPtrBase& other);
  SmartPtrBase& operator=(const SmartPtrBase&) = delete;

  // Releases the reference held (if counted), then stores the new state and
  // object. The last release deletes the object here or on its owner thread;
  // the pointer already shows its new value while that happens. mTarget is
  // left to the caller.
  void dec(fixed_flags state, Obj* obj);
  // Sets the target, then refers to the other pointer's object, counted when
  // the other pointer holds a count.
  void assign(const SmartPtrBase& other, void* target);
  // Sets the target, then refers to `obj` counted (empty for null).
  void assign(Obj* obj, void* target);
  // Takes over the other pointer's reference and leaves it empty.
  void steal(SmartPtrBase& other);

  std::uint8_t mFlags = uncounted;
  Obj* mObj = nullptr;
  void* mTarget = nullptr;
};

}  // namespace hx::smart_ptr
