#include "TcpServer.h"

#include "Log.h"

#include <boost/asio/io_context.hpp>

#include <cerrno>

namespace tx {

namespace asio = boost::asio;
using asio::ip::tcp;

TcpServer::TcpServer(Context& context)
    : CallableBase(context), context_(context), backlog_(asio::socket_base::max_listen_connections)
{
}

TcpServer::~TcpServer()
{
  if (retryTimer_)
    retryTimer_->cancel();
  // The acceptor first: its waiting accept is cancelled before the socket it
  // fills goes away.
  acceptor_.reset();
  pendingSocket_.reset();
}

void TcpServer::setEnableReuse(bool enable)
{
  enableReuse_ = enable;
}

ErrorMessage TcpServer::listen(const std::string& address, int port, const AcceptCallback& callback)
{
  boost::system::error_code ec;
  const asio::ip::address_v4 ip = asio::ip::make_address_v4(address, ec);
  // A second listen would pull the socket from under the running accept.
  if (ec || port < 0 || port > 65535 || acceptor_) {
    return ErrorMessage(error::ListenFailed,
                        boost::system::error_code(EINVAL, boost::system::system_category()).message());
  }

  auto acceptor = std::make_unique<tcp::acceptor>(context_.ioService());
  const char* step = "open";
  acceptor->open(tcp::v4(), ec);
  if (!ec) {
    step = "set_option";
    acceptor->set_option(tcp::acceptor::reuse_address(enableReuse_), ec);
  }
  if (!ec) {
    step = "bind";
    acceptor->bind(tcp::endpoint(ip, static_cast<unsigned short>(port)), ec);
  }
  if (!ec) {
    step = "listen";
    acceptor->listen(backlog_, ec);
  }
  if (!ec) {
    // Lets acceptNext take a connection that is already waiting at once.
    step = "non_blocking";
    acceptor->non_blocking(true, ec);
  }
  if (ec) {
    const std::string text = std::string(step) + ": " + ec.message();
    TX_LOG(Debug, "Could not listen", text);
    boost::system::error_code ignored;
    acceptor->close(ignored);
    return ErrorMessage(error::ListenFailed, text);
  }

  acceptor_ = std::move(acceptor);
  callback_ = callback;
  acceptErrors_ = 0;
  acceptNext();
  return ErrorMessage();
}

std::unique_ptr<tcp::socket> TcpServer::nextPendingConnection()
{
  if (!hasPending_)
    return nullptr;
  std::unique_ptr<tcp::socket> socket = std::move(pendingSocket_);
  acceptNext();
  return socket;
}

void TcpServer::acceptNext()
{
  hasPending_ = false;
  if (!acceptor_)
    return;
  pendingSocket_ = std::make_unique<tcp::socket>(context_.ioService());
  boost::system::error_code ec;
  acceptor_->accept(*pendingSocket_, ec);
  if (ec != asio::error::would_block && ec != asio::error::try_again) {
    postAccepted(ec);
    return;
  }
  acceptor_->async_accept(*pendingSocket_, checkCall(*this, [this](const boost::system::error_code& ec) {
                            handleAccept(ec);
                          }));
}

void TcpServer::postAccepted(const boost::system::error_code& ec)
{
  context_.post(checkCall(*this, [this, ec]() { handleAccept(ec); }));
}

void TcpServer::handleAccept(const boost::system::error_code& ec)
{
  if (!ec) {
    acceptErrors_ = 0;
    hasPending_ = true;
    TX_LOG(Debug, "accepted a new connection");
    if (callback_)
      callback_(ErrorMessage());
    return;
  }
  if (ec == asio::error::operation_aborted)
    return;

  TX_LOG(Debug, "accept error", ec.message());
  // Accept again, or the local port takes no connection for the rest of the
  // run. An error that repeats (for example no free descriptor) would repeat
  // at once, so it gets a pause.
  ++acceptErrors_;
  if (acceptErrors_ == 1) {
    TX_LOG(Warn, "Accepting again after accept error", ec.message());
    acceptNext();
  } else {
    TX_LOG(Warn, "Accepting again in", cAcceptRetryPauseMs, "ms after repeated accept error", ec.message());
    retryTimer_ = context_.postTimed(checkCall(*this, [this]() {
                                       retryTimer_.reset();
                                       acceptNext();
                                     }),
                                     cAcceptRetryPauseMs);
  }
  // Last: the owner's callback may close or destroy the server.
  if (callback_)
    callback_(ErrorMessage(error::AcceptFailed, ec.message()));
}

int TcpServer::port() const
{
  boost::system::error_code ec;
  if (!acceptor_)
    return 0;
  const tcp::endpoint local = acceptor_->local_endpoint(ec);
  return ec ? 0 : local.port();
}

std::string TcpServer::address() const
{
  boost::system::error_code ec;
  if (!acceptor_)
    return std::string();
  const tcp::endpoint local = acceptor_->local_endpoint(ec);
  return ec ? std::string() : local.address().to_string();
}

ErrorMessage TcpServer::close()
{
  if (!acceptor_)
    return ErrorMessage(error::AcceptFailed, "Had not accepted");
  TX_LOG(Info, "Closing, was on port", port());
  if (retryTimer_) {
    retryTimer_->cancel();
    retryTimer_.reset();
  }
  boost::system::error_code ec;
  acceptor_->close(ec);
  acceptor_.reset();
  if (ec)
    return ErrorMessage(error::AcceptFailed, ec.message());
  return ErrorMessage();
}

}  // namespace tx
