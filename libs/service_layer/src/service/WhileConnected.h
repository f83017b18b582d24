#pragma once
// service::whileConnected: a continuation that is dropped once its receiver has
// disconnected (the first thing an updater's destructor does), so that a
// late answer of a transfer reaches nobody. Made and called on the
// receiver's thread.
#include "delegate/CallBack.h"
#include "delegate/ReceiverWatch.h"

#include <memory>
#include <utility>

namespace service {

template <class F>
auto whileConnected(hx::delegate::CallBack* receiver, F call)
{
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(receiver, receiver);
  return [watch, call](auto&&... arguments) {
    if (watch->isLive()) call(std::forward<decltype(arguments)>(arguments)...);
  };
}

}  // namespace service
