#pragma once
// application::dm::onOwnThread: a callback that serves a value on the
// owner's thread whatever thread calls it: at once when called there, else
// queued to it. Marked dead by the owner's disconnect_all (shut-down,
// destruction), so a value that comes later reaches nothing. For answer
// callbacks that question hooks and services may call from any thread.
#include "delegate/CallBack.h"
#include "delegate/bind_w_args.h"
#include "delegate/ReceiverWatch.h"
#include "policies/SingleThreadPolicy.h"
#include "threading/Post.h"
#include "threading/ThreadInfo.h"

#include <boost/function.hpp>

#include <memory>

namespace application::dm {

template <class... Values, class Owner, class Serve>
boost::function<void(Values...)> onOwnThread(Owner* owner, const Serve& serve)
{
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(owner, owner);
  const SmartPtr<hx::threading::ThreadInfo> thread = owner->getThreadInfo();
  return [watch, thread, serve](Values... values) {
    const boost::function<void()> run = [watch, serve, values...] {
      if (watch->isLive()) serve(values...);
    };
    if (!thread || hx::threading::currentThreadInfo() == thread) {
      run();
      return;
    }
    hx::threading::post2thread(thread, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(run)));
  };
}

}  // namespace application::dm
