#pragma once
// sl::CreatorStack<Interface>: the registry through which the connection
// strategy gets an instance of one of its system interfaces (libcurl,
// sockets, the system's proxy settings, the detection). It keeps creator
// functions, never instances: create calls the creator pushed last, push
// puts one on top, pop removes the top; so a test pushes its own creator
// and pops it again when done.
//
// Each stack carries its own re-entrant lock, held by create, push and pop
// for their whole run, the creator's run included; a creator may create
// from another registry (the lock order is detection, curl, socket, OS
// source). On an empty stack create gives an empty pointer with one
// LogError line, and pop does nothing.
#include "delegate/SmartPtr.h"
#include "threading/CreateLockableType.h"

#include <mutex>
#include <vector>

namespace sl {

namespace detail {
// The LogError line of a create on an empty stack.
void logNoCreator(const char* what);
}  // namespace detail

template <class Interface>
class CreatorStack {
public:
  using Pointer = hx::smart_ptr::SmartPtr<Interface>;
  using Creator = Pointer (*)();
  using Creators = std::vector<Creator>;

  // `what` names the interface in the log line of an empty stack.
  explicit CreatorStack(const char* what) : mWhat(what) {}

  Pointer create() const
  {
    std::lock_guard<const hx::threading::Lockable> hold(mCreators);
    return createFrom(mCreators, mWhat);
  }
  void push(Creator creator)
  {
    std::lock_guard<const hx::threading::Lockable> hold(mCreators);
    mCreators.push_back(creator);
  }
  void pop()
  {
    std::lock_guard<const hx::threading::Lockable> hold(mCreators);
    if (!mCreators.empty()) mCreators.pop_back();
  }

  // The top creator's instance; empty, logged, when there is none. The
  // caller holds the lock of the registry that owns `creators`.
  static Pointer createFrom(const Creators& creators, const char* what)
  {
    if (creators.empty() || creators.back() == nullptr) {
      detail::logNoCreator(what);
      return Pointer();
    }
    return creators.back()();
  }

private:
  const char* mWhat;
  hx::threading::CreateLockableType<Creators> mCreators;
};

}  // namespace sl
