#pragma once
// hx::smart_ptr::HoldAlive: a light guard that keeps an object alive while a
// queued call or callback runs. It holds a plain count (never the use count),
// so releasing it deletes an object only when smart pointers managed it and
// the guard held the last reference.
//
// A guard refuses an object whose destruction has begun unless it is taken
// on the thread answerable for that object's end: only that thread may keep
// a dying object alive. A guard object itself is not synchronised.
namespace hx::smart_ptr {

class Obj;

class HoldAlive {
public:
  HoldAlive() = default;
  explicit HoldAlive(Obj* object) { set(object); }
  HoldAlive(const HoldAlive& other) { set(other.mObj); }
  HoldAlive& operator=(const HoldAlive& other)
  {
    if (other.mObj != mObj) set(other.mObj);
    return *this;
  }
  ~HoldAlive() { clear(); }

  // Releases what is held, then holds `object` (null holds nothing).
  void set(Obj* object);
  void clear() { set(nullptr); }
  Obj* get() const { return mObj; }
  // True when releasing this guard would delete the held object.
  bool mightRefFinish() const;

private:
  Obj* mObj = nullptr;
};

}  // namespace hx::smart_ptr
