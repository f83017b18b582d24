#pragma once
// hx::threading::CreateLockableType<T>: a T (typically a standard container)
// that carries its own re-entrant Lockable. Users lock it around every use
// of the T.
#include "threading/Lockable.h"

namespace hx::threading {

template <class T>
class CreateLockableType : public T, public Lockable {
public:
  using T::T;
  CreateLockableType() = default;
};

}  // namespace hx::threading
