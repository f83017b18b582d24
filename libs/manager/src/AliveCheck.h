#pragma once
// hx::AliveCheck: a liveness token. An object that hands callbacks to code
// that may call back after the object is gone keeps one; each callback
// carries a copy and asks it first whether the owner still lives. Copies
// watch the owner's token without keeping it: once the owner's token is
// destroyed, every copy's check fails.
//
// The check may run on any thread while the owner is destroyed on another:
// it tells the state at that moment. A caller that needs the owner for
// longer holds the locked reference (lock()) for that time.
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

namespace hx {

class AliveCheck {
public:
  AliveCheck() : mOwnerRef(boost::make_shared<bool>(true)), mWatch(mOwnerRef) {}
  AliveCheck(const AliveCheck& other) : mWatch(other.mWatch) {}
  AliveCheck& operator=(const AliveCheck& other)
  {
    mOwnerRef.reset();
    mWatch = other.mWatch;
    return *this;
  }

  // True while the owner's token exists.
  bool isAlive() const { return static_cast<bool>(mWatch.lock()); }
  // Keeps the owner's token for as long as the result is held (empty when
  // the owner is gone).
  boost::shared_ptr<bool> lock() const { return mWatch.lock(); }
  // True for the token made by the constructor (not a copy).
  bool isOwner() const { return static_cast<bool>(mOwnerRef); }

private:
  boost::shared_ptr<bool> mOwnerRef;
  boost::weak_ptr<bool> mWatch;
};

}  // namespace hx
