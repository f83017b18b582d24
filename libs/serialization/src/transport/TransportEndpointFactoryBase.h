#pragma once
// sl::TransportEndpointFactoryBase: the base of the endpoint factories. It
// owns one network thread, "TransportEndpointFactoryBase", running a
// Boost.Asio event loop, makes that thread's call queue run inside the loop,
// and keeps the factory's one TCP listener and one TCP connector. Every
// socket operation of the factory's stacks, every connection attempt and
// accept, and every call posted to the network thread runs there, in post
// order between socket completions.
//
// Queued calls run from a drain handler that each post puts into the loop.
// Destruction first lets the calls posted before it run (so the deferred
// deletions of stacks released just before are not lost), then stops the
// loop: calls posted once destruction has begun never run.
//
// Thread rule: the factory is bound to the thread that constructs it (its
// listen errors are delivered there) and must be destroyed on another thread
// than its network thread: destruction stops the loop, joins the thread
// (waiting for a running connection attempt) and drops everything still
// queued without running it. `listen` needs a calling thread with a queue.
//
// An exception that escapes a handler on the network thread is logged (a
// std::exception at LogError) and dropped; the loop goes on with the next
// handler.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "policies/SingleThreadPolicy.h"
#include "transport/AsioForward.h"

#include <boost/function.hpp>

#include <atomic>
#include <cstdint>
#include <memory>

namespace hx::delegate {
class Foo_w_ArgsBase;
}
namespace hx::threading {
class ThreadObj;
}

namespace sl {

class LiveStacks;
class TcpIpConnector;
class TransportLayer;
class TcpIpListener;
class Url;

// Live factories in the process.
extern std::atomic<std::int32_t> gTransportEndpointFactoryBaseInstances;

class TransportEndpointFactoryBase : public hx::smart_ptr::Obj,
                                     public hx::SingleThreadPolicy,
                                     public hx::delegate::CallBack {
public:
  using AcceptCallback = boost::function<void(TcpSocket*)>;
  using ListeningCallback = boost::function<void(const Url&)>;
  using ErrorCallback = boost::function<void(hx::ErrorID)>;

  TransportEndpointFactoryBase();
  ~TransportEndpointFactoryBase() override;

  // A new listener as mListener; the previous one must be gone.
  void createTcpIpListener();
  // listen of mListener, which must exist.
  void listen(const Url& url, const AcceptCallback& onAccept, const ListeningCallback& onListening,
              const ErrorCallback& onError);
  // Closes the listener (it then reports sl_ConnectionClosed); nothing
  // without one.
  void stopListen();
  // Deletes the listener, then calls `onError` (not empty) with the reason.
  void onStopTcpIpListener(hx::ErrorID reason, const ErrorCallback& onError);
  void deleteTcpIpListener();
  void tryCreateTcpIpConnector();
  void deleteTcpIpConnector();
  bool withinAsioThread() const;
  // Queues the call on the network thread.
  void post2AsioContext(const SmartPtr<hx::delegate::Foo_w_ArgsBase>& call);
  // True once destruction has begun: continuations then drop what they get.
  bool isStopping() const { return mStopping.load(); }
  // Enters a stack built over one of this factory's sockets (its top
  // layer); the stacks still alive when the network thread ends are
  // abandoned on it, so none stays behind holding itself.
  void trackStack(TransportLayer* top);

  static void runAsio(TransportEndpointFactoryBase* factory);
  // The post hook: queues a drain of the network thread's calls into the
  // loop; it runs no call past position `lastRunnable`.
  static void triggerFuncQueueProcessing(boost::asio::io_context& ioService, hx::threading::ThreadObj* thread,
                                         const std::atomic<std::uint64_t>* lastRunnable);

  boost::asio::io_context& ioService() const { return *mIoService; }
  hx::threading::ThreadObj* networkThread() const { return mNetworkThread.get(); }
  TcpIpListener* listener() const { return mListener; }
  TcpIpConnector* connector() const { return mConnector; }

protected:
  // The first half of destruction: lets the calls posted before it run,
  // abandons the stacks left, stops the loop and joins the network thread.
  // A derived factory calls it first in its own destructor, so that no
  // continuation of its own runs while it is half gone; a second call does
  // nothing. Afterwards nothing can be posted to the network thread.
  void stopNetwork();

private:
  std::unique_ptr<boost::asio::io_context> mIoService;
  std::unique_ptr<hx::threading::ThreadObj> mNetworkThread;
  std::shared_ptr<void> mWork;
  TcpIpListener* mListener = nullptr;
  TcpIpConnector* mConnector = nullptr;
  std::atomic<bool> mStopping{false};
  std::shared_ptr<LiveStacks> mLiveStacks;
  // Queue position of the last call that may run (all, until destruction).
  std::atomic<std::uint64_t> mLastRunnable{~std::uint64_t(0)};
};

}  // namespace sl
