#pragma once
// service::guarded: a callback for an object that may end (or begin its
// shutdown) before the callback comes. The object holds a life token, a
// shared pointer to itself that it clears when it goes; the callback runs
// `run` with the object only while the token still points at it, and does
// nothing afterwards.
//
// Thread rule: the token is read and cleared on the object's own thread,
// where the callbacks run.
#include <boost/function.hpp>

#include <memory>

namespace service {

template <class T>
using LifeToken = std::shared_ptr<T*>;

template <class... A, class T, class F>
boost::function<void(A...)> guarded(const LifeToken<T>& self, F run)
{
  return [self, run](A... args) {
    if (*self) run(**self, args...);
  };
}

}  // namespace service
