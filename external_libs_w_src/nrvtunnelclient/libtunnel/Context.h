#pragma once
// tx::Context: the one event loop of the tunnel client. Every asynchronous
// operation of the tunnel completes as a handler that the loop runs on the
// single thread inside run(). Around the loop it keeps
//  - deferred and timed calls (post, postTimed);
//  - the registry of callback targets (tx::CallableBase) that makes
//    tx::CheckCall drop calls to destroyed objects;
//  - the HTTP contexts with transfers under way, polled every
//    updatePeriodMs by the update timer while there is at least one.
//
// Threads: everything runs on the loop thread; only stop() and post() may be
// called from other threads. An exception that escapes a handler is logged
// and the loop goes on with the next handler. The Context must outlive every
// object registered with it and every asio object made on its io service.
#include "CallableBase.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <utility>

namespace boost {
namespace asio {
class io_context;
}  // namespace asio
}  // namespace boost

namespace tx {

// What the loop drives of an HTTP context: its transfers make progress only
// when the update tick calls checkForHandledTransfers.
class HttpContextBase {
public:
  virtual void checkForHandledTransfers() = 0;

protected:
  ~HttpContextBase() = default;
};

// The wait of one postTimed call. cancel() before expiry means the call never
// runs; dropping the pointer does not cancel it.
class Timer {
public:
  virtual ~Timer() = default;
  virtual void cancel() = 0;
};
using TimerPtr = boost::shared_ptr<Timer>;

class Context {
public:
  static constexpr int updatePeriodMs = 10;

  Context();
  // Handlers still queued are destroyed without being run.
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Clears an earlier stop and runs the loop on the calling thread until it is
  // stopped or has no more work.
  void run();
  // As run(), but for at most limitMs; true when the limit ended the run,
  // false when it was stopped otherwise first.
  bool run(int limitMs);
  // Stops the loop after the running handler; safe from any thread.
  void stop();

  // Calls `call` after delayMs on the loop thread (an empty call throws
  // boost::bad_function_call there, which the loop logs).
  TimerPtr postTimed(const boost::function<void()>& call, int delayMs);

  // Queues a handler; it runs later on the loop thread, never inside post.
  template <class Handler>
  void post(Handler handler)
  {
    postCall(boost::function<void()>(std::move(handler)));
  }
  void postCall(const boost::function<void()>& call);

  boost::asio::io_context& ioService();

  // The callback-target registry (used by tx::CallableBase and tx::CheckCall).
  long long registerCallableBase(CallableBase& target);
  void unregisterCallableBase(CallableBase& target);
  // True while `id` is registered; then the object's lockCount is raised.
  bool lockCallableBase(long long id, CallableBase* target);
  // Lowers the lockCount, unless the object was destroyed during the call.
  void unlockCallableBase(long long id, CallableBase* target);

  // An HTTP context registers while it has transfers; each registration
  // (re)starts the update timer. A second registration changes nothing else.
  void registerHttpContext(HttpContextBase* http);
  void unregisterHttpContext(HttpContextBase* http);

private:
  struct Impl;
  void runLoop();
  void prepareNextUpdateCallback();
  void checkUpdatesCallback(bool aborted);

  std::unique_ptr<Impl> impl_;
};

// A callable that calls F only while its target object still exists. Copy it
// freely into asio handlers and boost::function callbacks.
template <class F>
class CheckCall {
public:
  CheckCall(CallableBase& target, F f)
      : f_(std::move(f)), id_(target.id), target_(&target), context_(target.context)
  {
  }

  template <class... Args>
  void operator()(Args&&... args) const
  {
    if (!context_->lockCallableBase(id_, target_))
      return;
    Unlock unlock{context_, id_, target_};
    f_(std::forward<Args>(args)...);
  }

private:
  struct Unlock {
    Context* context;
    long long id;
    CallableBase* target;
    ~Unlock() { context->unlockCallableBase(id, target); }
  };

  mutable F f_;
  long long id_;
  CallableBase* target_;
  Context* context_;
};

template <class F>
CheckCall<F> checkCall(CallableBase& target, F f)
{
  return CheckCall<F>(target, std::move(f));
}

}  // namespace tx
