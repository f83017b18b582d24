#pragma once
// hx::smart_ptr::CreatePtrType<T>: makes any type reference-counted. An
// instance is an Obj (first base) and a T, held through
// SmartPtr<CreatePtrType<T>>; constructor arguments go to T.
#include "delegate/Obj.h"

#include <utility>

namespace hx::smart_ptr {

template <class T>
class CreatePtrType : public Obj, public T {
public:
  CreatePtrType() = default;
  template <class... Args>
  explicit CreatePtrType(Args&&... args) : T(std::forward<Args>(args)...)
  {
  }
};

}  // namespace hx::smart_ptr
