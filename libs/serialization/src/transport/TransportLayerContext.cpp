#include "transport/TransportLayerContext.h"

#include "delegate/bind_w_args.h"
#include "threading/Post.h"
#include "threading/ThreadInfo.h"

#include <pthread.h>

namespace sl {

TransportLayerContext::TransportLayerContext() : mThread(hx::threading::currentThreadInfo()) {}

TransportLayerContext::~TransportLayerContext() { mThread.reset(); }

bool TransportLayerContext::post(const boost::function<void()>& fn)
{
  return postCall(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(fn)));
}

bool TransportLayerContext::postCall(const SmartPtr<hx::delegate::Foo_w_ArgsBase>& call)
{
  // Without a worker the registry would queue on the caller's own thread.
  if (!mThread || !mThread->isAlive()) return true;
  hx::threading::post2thread(mThread, call);
  return true;
}

bool TransportLayerContext::isWorkerThread() const
{
  return mThread && pthread_equal(mThread->getNativeId(), pthread_self());
}

}  // namespace sl
