#include "transport/TcpIpListener.h"

#include "delegate/bind_w_args.h"
#include "log/FullLog.h"
#include "threading/Post.h"
#include "time/Clock.h"
#include "transport/Url.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>
#include <boost/throw_exception.hpp>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace sl {
namespace {

void postHere(hx::delegate::Foo_w_ArgsBase* call)
{
  hx::threading::post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(call));
}

// The process or the system has no descriptor (or no buffer) for a new
// connection right now; one may come free at any moment.
bool isShortage(const boost::system::error_code& error)
{
  if (error.category() != boost::system::system_category()) return false;
  const int code = error.value();
  return code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM;
}

}  // namespace

struct TcpIpListener::Pause {
  explicit Pause(boost::asio::io_context& ioService) : timer(ioService) {}
  boost::asio::steady_timer timer;
};

TcpIpListener::TcpIpListener(boost::asio::io_context& ioService) : mIoService(ioService) {}

TcpIpListener::~TcpIpListener()
{
  if (mAcceptor) {
    boost::system::error_code ignored;
    mAcceptor->close(ignored);
  }
  mAcceptor.reset();
  mPause.reset();
  disconnect_all();
  // A fresh owner token in place of ours: every copy handed out is dead now.
  mAliveCheck = hx::AliveCheck();
}

TcpSocket* TcpIpListener::createSocket() { return new TcpSocket(mIoService); }

Url TcpIpListener::pickAnotherPortByRandom(const Url& url)
{
  Url other(url);
  other.setPort(static_cast<unsigned int>(std::rand() % 64511 + 1024));
  return other;
}

void TcpIpListener::listen(const Url& url, const AcceptCallback& onAccept, const ListeningCallback& onListening,
                           const ErrorCallback& onError)
{
  listenAttempt(url, onAccept, onListening, onError, 1);
}

void TcpIpListener::listenAttempt(const Url& url, const AcceptCallback& onAccept,
                                  const ListeningCallback& onListening, const ErrorCallback& onError, int attempt)
{
  boost::system::error_code error;
  const boost::asio::ip::address_v4 address = boost::asio::ip::make_address_v4(url.getServer(), error);
  if (error) boost::throw_exception(boost::system::system_error(error, "make_address_v4"));
  const boost::asio::ip::tcp::endpoint endpoint(address, static_cast<unsigned short>(url.getPortAsInt()));

  mAcceptor = std::make_shared<TcpAcceptor>(mIoService);
  mAcceptor->open(boost::asio::ip::tcp::v4(), error);
  if (error) boost::throw_exception(boost::system::system_error(error, "open"));
  mAcceptor->set_option(boost::asio::socket_base::reuse_address(false), error);
  if (error) boost::throw_exception(boost::system::system_error(error, "set_option"));

  mAcceptor->bind(endpoint, error);
  if (!error) mAcceptor->listen(5, error);
  if (!error) {
    mState = RUNNING;
    Url bound(url);
    bound.setPort(mAcceptor->local_endpoint(error).port());
    postHere(hx::delegate::bind_w_args(this, &TcpIpListener::deliverListening, onListening, bound, nullptr, nullptr));
    awaitNextClient(onAccept, onError);
    return;
  }
  mAcceptor.reset();
  if (attempt >= cMaxListenAttempts) {
    HX_LOG(hx::LogError) << "no port to listen on at " << url.getServer() << " after " << attempt
                         << " attempts, last error " << error.message();
    postHere(hx::delegate::bind_w_args(this, &TcpIpListener::deliverError, onError, hx::sl_AddrInUse, nullptr, nullptr));
    return;
  }
  hx::threading::post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
      hx::delegate::bind_w_args(this, &TcpIpListener::listenAttempt, pickAnotherPortByRandom(url), onAccept,
                                onListening, onError, attempt + 1, nullptr, nullptr)));
}

void TcpIpListener::awaitNextClient(const AcceptCallback& onAccept, const ErrorCallback& onError)
{
  std::unique_ptr<TcpSocket> socket(createSocket());
  TcpSocket& target = *socket;
  mAcceptor->async_accept(target, [this, alive = hx::AliveCheck(mAliveCheck), socket = std::move(socket), onAccept,
                                   onError](const boost::system::error_code& error) mutable {
    if (!alive.isAlive()) return;
    this->onAccept(error, socket.release(), onAccept, onError);
  });
}

void TcpIpListener::onAccept(const boost::system::error_code& error, TcpSocket* socket,
                             const AcceptCallback& onAccept, const ErrorCallback& onError)
{
  if (error && isShortage(error) && mAcceptor && mAcceptor->is_open()) {
    delete socket;
    pauseAccepting(error, onAccept, onError);
    return;
  }
  if (error) {
    delete socket;
    mState = IDLE;
    postHere(hx::delegate::bind_w_args(this, &TcpIpListener::deliverError, onError, hx::sl_ConnectionClosed, nullptr,
                                       nullptr));
    return;
  }
  // A queued socket that never gets delivered is freed with its call.
  auto held = std::make_shared<std::unique_ptr<TcpSocket>>(socket);
  const boost::function<void()> deliver = [held, onAccept] { onAccept(held->release()); };
  hx::threading::post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(deliver)));
  awaitNextClient(onAccept, onError);
}

void TcpIpListener::pauseAccepting(const boost::system::error_code& error, const AcceptCallback& onAccept,
                                   const ErrorCallback& onError)
{
  const std::uint64_t now = hx::time::time_ms();
  if (!mWarnedOnce || now - mLastShortageWarning >= cExhaustedWarnMs) {
    HX_LOG(hx::LogWarning) << "accepting paused, no descriptor for a new connection: " << error.message();
    mWarnedOnce = true;
    mLastShortageWarning = now;
  }
  const bool shed = mShed && mShed();
  if (!mPause) mPause = std::make_unique<Pause>(mIoService);
  mPause->timer.expires_after(std::chrono::milliseconds(shed ? cShedRetryMs : cExhaustedRetryMs));
  // A close meanwhile cancels the pause; the accept after it then fails on
  // the closed acceptor and reports as usual.
  mPause->timer.async_wait([this, alive = hx::AliveCheck(mAliveCheck), onAccept,
                            onError](const boost::system::error_code&) {
    if (alive.isAlive()) awaitNextClient(onAccept, onError);
  });
}

void TcpIpListener::deliverListening(const ListeningCallback& onListening, const Url& bound) { onListening(bound); }

void TcpIpListener::deliverError(const ErrorCallback& onError, hx::ErrorID reason) { onError(reason); }

void TcpIpListener::close()
{
  if (mIoService.get_executor().running_in_this_thread()) {
    closeAcceptor();
    return;
  }
  // The acceptor belongs to the network thread once accepting.
  boost::asio::post(mIoService, [this, alive = hx::AliveCheck(mAliveCheck)] {
    if (alive.isAlive()) closeAcceptor();
  });
}

void TcpIpListener::closeAcceptor()
{
  if (!mAcceptor || mState == IDLE) return;
  boost::system::error_code ignored;
  mAcceptor->close(ignored);
  if (mPause) mPause->timer.cancel();
}

}  // namespace sl
