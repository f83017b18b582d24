#include "transport/TransportEndpointFactoryBase.h"

#include "delegate/FunctorBox.h"
#include "log/FullLog.h"
#include "threading/ThreadInfo.h"
#include "threading/ThreadObj.h"
#include "transport/LiveStacks.h"
#include "transport/TcpIpConnector.h"
#include "transport/TcpIpListener.h"
#include "transport/TransportLayer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/exception/exception.hpp>

#include <exception>
#include <future>
#include <limits>

namespace sl {

std::atomic<std::int32_t> gTransportEndpointFactoryBaseInstances{0};

namespace {

// The network thread: its body is the event loop, which also drains the
// call queue. Calls still queued when the loop has stopped never run; they
// go with the thread object.
class NetworkThread : public hx::threading::ThreadObj {
public:
  explicit NetworkThread(TransportEndpointFactoryBase* factory)
      : ThreadObj("TransportEndpointFactoryBase", false, true), mFactory(factory)
  {
  }
  hx::ErrorID OnBeginThread() override
  {
    TransportEndpointFactoryBase::runAsio(mFactory);
    return hx::NoError;
  }

protected:
  void onBodyReturned(std::unique_lock<std::mutex>&) override {}

private:
  TransportEndpointFactoryBase* mFactory;
};

using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

}  // namespace

TransportEndpointFactoryBase::TransportEndpointFactoryBase() : mLiveStacks(std::make_shared<LiveStacks>())
{
  ++gTransportEndpointFactoryBaseInstances;
  mIoService = std::make_unique<boost::asio::io_context>();
  mWork = std::make_shared<WorkGuard>(mIoService->get_executor());
  mNetworkThread = std::make_unique<NetworkThread>(this);
  boost::asio::io_context* ioService = mIoService.get();
  hx::threading::ThreadObj* thread = mNetworkThread.get();
  const std::atomic<std::uint64_t>* cutoff = &mLastRunnable;
  mNetworkThread->installPostEvent(
      [ioService, thread, cutoff] { triggerFuncQueueProcessing(*ioService, thread, cutoff); });
  mNetworkThread->Start();
}

TransportEndpointFactoryBase::~TransportEndpointFactoryBase()
{
  stopNetwork();
  if (mListener != nullptr) {
    mListener->close();
    deleteTcpIpListener();
  }
  mWork.reset();
  mIoService.reset();
  deleteTcpIpConnector();
  disconnect_all();
  --gTransportEndpointFactoryBaseInstances;
}

void TransportEndpointFactoryBase::stopNetwork()
{
  if (!mNetworkThread) return;
  // What was posted before destruction began still runs (deferred
  // deletions of released stacks among it); nothing posted from here on.
  // Then, still on the network thread, every stack that is left is
  // abandoned: a close or handshake of it that has not finished never
  // will, and what it holds for that would keep the stack alive for good.
  // Stacks nobody else holds go with the references taken here.
  auto barrier = std::make_shared<std::promise<void>>();
  std::future<void> passed = barrier->get_future();
  const std::shared_ptr<LiveStacks> stacks = mLiveStacks;
  const auto posted = mNetworkThread->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap([barrier, stacks] {
    {
      const std::vector<SmartPtr<TransportLayer>> left = stacks->takeAll();
      for (const SmartPtr<TransportLayer>& top : left) top->abandon();
    }
    barrier->set_value();
  })));
  if (posted.second) mLastRunnable.store(posted.first);
  mStopping.store(true);
  if (posted.second) passed.wait();
  mIoService->stop();
  mNetworkThread->FinishThread();
  mNetworkThread.reset();
}

void TransportEndpointFactoryBase::trackStack(TransportLayer* top)
{
  if (top != nullptr) top->trackIn(mLiveStacks);
}

void TransportEndpointFactoryBase::createTcpIpListener() { mListener = new TcpIpListener(*mIoService); }

void TransportEndpointFactoryBase::listen(const Url& url, const AcceptCallback& onAccept,
                                          const ListeningCallback& onListening, const ErrorCallback& onError)
{
  mListener->listen(url, onAccept, onListening, onError);
}

void TransportEndpointFactoryBase::stopListen()
{
  if (mListener != nullptr) mListener->close();
}

void TransportEndpointFactoryBase::onStopTcpIpListener(hx::ErrorID reason, const ErrorCallback& onError)
{
  deleteTcpIpListener();
  onError(reason);
}

void TransportEndpointFactoryBase::deleteTcpIpListener()
{
  delete mListener;
  mListener = nullptr;
}

void TransportEndpointFactoryBase::tryCreateTcpIpConnector()
{
  if (mConnector == nullptr) mConnector = new TcpIpConnector(*mIoService);
}

void TransportEndpointFactoryBase::deleteTcpIpConnector()
{
  delete mConnector;
  mConnector = nullptr;
}

bool TransportEndpointFactoryBase::withinAsioThread() const
{
  return mNetworkThread && pthread_equal(mNetworkThread->getNativeId(), pthread_self());
}

void TransportEndpointFactoryBase::post2AsioContext(const SmartPtr<hx::delegate::Foo_w_ArgsBase>& call)
{
  if (mNetworkThread) mNetworkThread->post(call);
}

void TransportEndpointFactoryBase::runAsio(TransportEndpointFactoryBase* factory)
{
  for (;;) {
    try {
      factory->mIoService->run();
      return;
    } catch (const boost::exception&) {
      // Dropped: the failed handler ends here, the loop goes on.
    } catch (const std::exception& e) {
      HX_LOG(hx::LogError) << "exception on the network thread: " << e.what();
    }
  }
}

void TransportEndpointFactoryBase::triggerFuncQueueProcessing(boost::asio::io_context& ioService,
                                                              hx::threading::ThreadObj* thread,
                                                              const std::atomic<std::uint64_t>* lastRunnable)
{
  // Runs what is queued now, one call at a time, and stops as soon as the
  // loop is stopped or the calls posted before destruction began have run.
  boost::asio::post(ioService, [&ioService, thread, lastRunnable] {
    while (!ioService.stopped() && thread->getExecutedCommands() <= lastRunnable->load()) {
      if (!thread->execNextFunc()) return;
    }
  });
}

}  // namespace sl
