#include "Context.h"

#include "Log.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/make_shared.hpp>

#include <chrono>
#include <exception>
#include <set>
#include <unordered_map>
#include <vector>

namespace tx {

namespace {

class AsioTimer : public Timer {
public:
  explicit AsioTimer(boost::asio::io_context& io) : timer(io) {}
  void cancel() override { timer.cancel(); }
  boost::asio::steady_timer timer;
};

void executePost(const boost::system::error_code& ec, const boost::function<void()>& call,
                 const boost::shared_ptr<AsioTimer>& /*keeps the wait alive*/)
{
  if (ec == boost::asio::error::operation_aborted)
    return;
  call();
}

// State of one limited run; the limit's handler may still be queued when the
// run has returned, and must then do nothing.
struct RunLimit {
  bool active = true;
  bool hit = false;
};

void stopIoService(const boost::system::error_code& ec, const boost::shared_ptr<RunLimit>& limit,
                   boost::asio::io_context& io)
{
  if (ec == boost::asio::error::operation_aborted || !limit->active)
    return;
  limit->hit = true;
  io.stop();
}

}  // namespace

// The io service, with its shutdown (which destroys every queued handler)
// callable before the rest of the Context goes.
struct IoService : boost::asio::io_context {
  void destroyQueuedHandlers() { shutdown(); }
};

struct Context::Impl {
  Impl() : updateTimer(io) {}
  // Handlers still queued may own tunnel objects (sockets held by a pending
  // completion); they are destroyed first, while those objects can still
  // unregister themselves.
  ~Impl()
  {
    updateTimer.cancel();
    io.destroyQueuedHandlers();
  }

  std::unordered_map<long long, CallableBase*> callables;
  long long nextCallableId = 1;
  std::set<HttpContextBase*> httpContexts;
  IoService io;
  boost::asio::steady_timer updateTimer;
};

Context::Context() : impl_(std::make_unique<Impl>()) {}

Context::~Context() = default;

void Context::runLoop()
{
  // A handler that throws ends io_context::run; the thrown handler is gone
  // then, so running again goes on with the next one.
  for (;;) {
    try {
      impl_->io.run();
      return;
    } catch (const std::exception& e) {
      TX_LOG(Error, "Exception in event loop:", e.what());
    } catch (...) {
      TX_LOG(Error, "Unknown exception in event loop");
    }
  }
}

void Context::run()
{
  impl_->io.restart();
  runLoop();
}

bool Context::run(int limitMs)
{
  impl_->io.restart();
  auto limit = boost::make_shared<RunLimit>();
  boost::asio::steady_timer limitTimer(impl_->io, std::chrono::milliseconds(limitMs));
  boost::asio::io_context& io = impl_->io;
  limitTimer.async_wait([limit, &io](const boost::system::error_code& ec) { stopIoService(ec, limit, io); });
  runLoop();
  limit->active = false;
  return limit->hit;
}

void Context::stop()
{
  impl_->io.stop();
}

TimerPtr Context::postTimed(const boost::function<void()>& call, int delayMs)
{
  auto timer = boost::make_shared<AsioTimer>(impl_->io);
  timer->timer.expires_after(std::chrono::milliseconds(delayMs));
  timer->timer.async_wait(
      [call, timer](const boost::system::error_code& ec) { executePost(ec, call, timer); });
  return timer;
}

void Context::postCall(const boost::function<void()>& call)
{
  boost::asio::post(impl_->io, call);
}

boost::asio::io_context& Context::ioService()
{
  return impl_->io;
}

long long Context::registerCallableBase(CallableBase& target)
{
  const long long id = impl_->nextCallableId++;
  impl_->callables[id] = &target;
  return id;
}

void Context::unregisterCallableBase(CallableBase& target)
{
  impl_->callables.erase(target.id);
}

bool Context::lockCallableBase(long long id, CallableBase* /*target*/)
{
  const auto it = impl_->callables.find(id);
  if (it == impl_->callables.end())
    return false;
  ++it->second->lockCount;
  return true;
}

void Context::unlockCallableBase(long long id, CallableBase* /*target*/)
{
  // Looked up by id: the call may have destroyed its own target.
  const auto it = impl_->callables.find(id);
  if (it != impl_->callables.end())
    --it->second->lockCount;
}

void Context::registerHttpContext(HttpContextBase* http)
{
  impl_->httpContexts.insert(http);
  prepareNextUpdateCallback();
}

void Context::unregisterHttpContext(HttpContextBase* http)
{
  impl_->httpContexts.erase(http);
}

void Context::prepareNextUpdateCallback()
{
  // Re-arming cancels a wait still pending; its handler sees the abort.
  impl_->updateTimer.expires_after(std::chrono::milliseconds(updatePeriodMs));
  impl_->updateTimer.async_wait([this](const boost::system::error_code& ec) {
    checkUpdatesCallback(ec == boost::asio::error::operation_aborted);
  });
}

void Context::checkUpdatesCallback(bool aborted)
{
  if (aborted || impl_->httpContexts.empty())
    return;
  // Armed before the pass, so that a pass that throws does not stall the
  // transfers of every context.
  prepareNextUpdateCallback();
  // A transfer that finishes now may unregister its context (or another one)
  // and change the set; a context no longer registered is not called.
  const std::vector<HttpContextBase*> contexts(impl_->httpContexts.begin(), impl_->httpContexts.end());
  for (HttpContextBase* http : contexts) {
    if (impl_->httpContexts.count(http))
      http->checkForHandledTransfers();
  }
}

}  // namespace tx
