#pragma once
// A binary channel over 127.0.0.1 between two RPC servers of this process:
// two factories (one listening, one connecting) and a URP hub per server,
// owned by a thread of their own. Built once both servers see the channel
// granted; the channel, hubs and factories go when it ends, before the
// servers may. The servers must outlive it.
#include "delegate/FunctorBox.h"
#include "presentation/RPC_Server.h"
#include "threading/ThreadObj.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"
#include "transport/SourceSinkChannelFactory.h"
#include "transport/UrpHub.h"
#include "transport/Url.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace bench {

// Runs `fn` on `thread` and waits for it.
inline void runOn(hx::threading::ThreadObj& thread, const std::function<void()>& fn)
{
  std::promise<void> done;
  auto call = [&] {
    fn();
    done.set_value();
  };
  thread.post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctorBox<decltype(call)>(std::move(call))));
  done.get_future().wait();
}

class ChannelBetween {
public:
  using Channel = SmartPtr<sl::SourceSink2TransportLayerAdapter>;
  using Builder = sl::SourceSinkChannelFactory::StackBuilder;

  // `near` connects, `far` listens.
  ChannelBetween(sl::RPC_Server& near, sl::RPC_Server& far, const Builder& builder)
      : mOwner("channel owner", false, true)
  {
    mOwner.Start();
    std::promise<int> port;
    std::promise<void> accepted;
    std::promise<void> connected;
    runOn(mOwner, [&] {
      mListening = new sl::SourceSinkChannelFactory;
      mConnecting = new sl::SourceSinkChannelFactory;
      mFarHub = std::make_unique<sl::UrpHub>(far);
      mNearHub = std::make_unique<sl::UrpHub>(near);
      mListening->listen(
          sl::Url(std::string("127.0.0.1"), 0u), builder,
          [&](const Channel& c) {
            mFarEnd = c;
            accepted.set_value();
          },
          [&port](const sl::Url& bound) { port.set_value(bound.getPortAsInt()); }, [](hx::ErrorID) {});
    });
    const int bound = port.get_future().get();
    mConnecting->connect(
        sl::Url(std::string("127.0.0.1"), static_cast<unsigned>(bound)), builder,
        [&](const Channel& c) {
          mNearEnd = c;
          connected.set_value();
        },
        [](hx::ErrorID) {});
    accepted.get_future().wait();
    connected.get_future().wait();
    runOn(mOwner, [this] {
      mFarHub->add(SmartPtr<sl::SourceSinkConnector>(mFarEnd.get()));
      mNearHub->add(SmartPtr<sl::SourceSinkConnector>(mNearEnd.get()));
    });
    while (near.channelState(mNearEnd->getId()) != sl::CONNECTOR_GRANTED ||
           far.channelState(mFarEnd->getId()) != sl::CONNECTOR_GRANTED)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ChannelBetween()
  {
    runOn(mOwner, [this] {
      mNearHub->exit();
      mFarHub->exit();
      mNearHub.reset();
      mFarHub.reset();
      mNearEnd.reset();
      mFarEnd.reset();
    });
    runOn(mOwner, [this] {
      mListening.reset();
      mConnecting.reset();
    });
    mOwner.FinishThread();
  }
  ChannelBetween(const ChannelBetween&) = delete;
  ChannelBetween& operator=(const ChannelBetween&) = delete;

  // The channel ids by which each server reaches the other.
  int nearSide() const { return mNearEnd->getId(); }
  int farSide() const { return mFarEnd->getId(); }
  sl::SourceSink2TransportLayerAdapter& farEnd() { return *mFarEnd; }

private:
  hx::threading::ThreadObj mOwner;
  SmartPtr<sl::SourceSinkChannelFactory> mListening;
  SmartPtr<sl::SourceSinkChannelFactory> mConnecting;
  std::unique_ptr<sl::UrpHub> mNearHub;
  std::unique_ptr<sl::UrpHub> mFarHub;
  Channel mNearEnd;
  Channel mFarEnd;
};

}  // namespace bench
