#pragma once
// tx::CallableBase: base of every tunnel object that receives asynchronous
// callbacks. It registers the object with its tx::Context under an id that is
// never reused, so that a tx::CheckCall bound to the object does nothing once
// the object has been destroyed, even when a new object now lives at the same
// address. Loop thread only.
namespace tx {

class Context;

class CallableBase {
public:
  explicit CallableBase(Context& ctx);
  ~CallableBase();
  CallableBase(const CallableBase&) = delete;
  CallableBase& operator=(const CallableBase&) = delete;

  Context* const context;
  const long long id;
  // Guarded calls in progress on the object.
  int lockCount = 0;
};

}  // namespace tx
