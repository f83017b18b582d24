#include "transport/TcpIpListener.h"

#include "delegate/bind_w_args.h"
#include "log/FullLog.h"
#include "threading/Post.h"
#include "transport/Url.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>
#include <boost/throw_exception.hpp>

#include <cstdlib>

namespace sl {
namespace {

void postHere(hx::delegate::Foo_w_ArgsBase* call)
{
  hx::threading::post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(call));
}

}  // namespace

TcpIpListener::TcpIpListener(boost::asio::io_context& ioService) : mIoService(ioService) {}

TcpIpListener::~TcpIpListener()
{
  if (mAcceptor) {
    boost::system::error_code ignored;
    mAcceptor->close(ignored);
  }
  mAcceptor.reset();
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
    this->onAccept(static_cast<bool>(error), socket.release(), onAccept, onError);
  });
}

void TcpIpListener::onAccept(bool failed, TcpSocket* socket, const AcceptCallback& onAccept,
                             const ErrorCallback& onError)
{
  if (failed) {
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
}

}  // namespace sl
