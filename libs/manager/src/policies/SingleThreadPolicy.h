#pragma once
// hx::SingleThreadPolicy: binds an object to the thread that constructs it.
// Classes derive from it and use the recorded thread object to post their
// work and to name the receiving thread when they connect signals, so that
// work and callbacks for the object run on its owning thread. The policy
// carries no lock; bind, attach, detach and move on the owning thread.
#include "policies/CallPolicy.h"

#include "delegate/SmartPtr.h"

#include <boost/noncopyable.hpp>

#include <memory>

namespace hx {
namespace threading {
class ThreadInfo;
class ThreadObj;
}  // namespace threading

class SingleThreadPolicy : private boost::noncopyable {
public:
  // Bound to the calling thread's thread object (the calling thread must
  // have a queue; on one without, the rule binds the calling thread and no
  // thread object is recorded).
  SingleThreadPolicy();
  explicit SingleThreadPolicy(threading::ThreadObj* thread);
  virtual ~SingleThreadPolicy();

  // For a policy that was detached before.
  void attach(threading::ThreadObj* thread);
  void detach();
  void moveTo(threading::ThreadObj* thread);

  // The owning thread object; null when detached.
  threading::ThreadObj* getThreadObj() const { return mThread; }
  // The owning thread's handle, to post to and to connect with; empty when
  // detached.
  SmartPtr<threading::ThreadInfo> getThreadInfo() const;
  // The rule (BOUND_THREAD to the owning thread); null when detached.
  const CallPolicy* getCallPolicy() const { return mPolicy.get(); }

private:
  void bind(threading::ThreadObj* thread);

  std::unique_ptr<CallPolicy> mPolicy;
  threading::ThreadObj* mThread = nullptr;
};

}  // namespace hx
