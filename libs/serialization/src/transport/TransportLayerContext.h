#pragma once
// sl::TransportLayerContext: the worker thread of a transport layer, the
// thread that constructed it. Calls handed to `post` run there later, in
// the order posted; once that thread has ended they are dropped silently.
// Any thread may post.
#include "policies/SingleThreadPolicy.h"

#include <boost/function.hpp>

namespace hx::delegate {
class Foo_w_ArgsBase;
}
namespace hx::threading {
class ThreadInfo;
}

namespace sl {

class TransportLayerContext : public hx::SingleThreadPolicy {
public:
  TransportLayerContext();
  ~TransportLayerContext() override;

  // Queues `fn` on the worker thread (dropped when that thread is gone or
  // the constructing thread has no queue). Always true.
  virtual bool post(const boost::function<void()>& fn);
  // The same for a queued call (its thread context is set to the worker).
  bool postCall(const SmartPtr<hx::delegate::Foo_w_ArgsBase>& call);
  // True on the worker thread.
  bool isWorkerThread() const;
  const SmartPtr<hx::threading::ThreadInfo>& workerThread() const { return mThread; }

private:
  SmartPtr<hx::threading::ThreadInfo> mThread;
};

}  // namespace sl
