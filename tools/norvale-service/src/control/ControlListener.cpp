#include "control/ControlListener.h"
#include "ListeningSocket.h"


#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <sys/socket.h>

#include <list>
#include <mutex>
#include <thread>

namespace nsvc::control {

namespace {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
}  // namespace

struct ControlListener::Impl {
  explicit Impl(Handler handler) : handler(std::move(handler)), acceptor(io) {}

  struct Client {
    explicit Client(asio::io_context& io) : socket(io) {}
    tcp::socket socket;
    std::thread thread;
    bool done = false;
  };

  void acceptLoop();
  void serve(Client& client);
  void reap();

  Handler handler;
  asio::io_context io;  // only for the sockets: every call on them blocks
  tcp::acceptor acceptor;
  std::thread acceptThread;
  std::mutex mutex;
  std::list<Client> clients;
  bool stopping = false;
};

void ControlListener::Impl::acceptLoop()
{
  for (;;) {
    tcp::socket socket(io);
    error_code error;
    acceptor.accept(socket, error);
    std::lock_guard lock(mutex);
    if (stopping)
      return;
    if (error)
      continue;
    reap();
    if (clients.size() >= kMaxClients) {
      socket.close(error);
      continue;
    }
    Client& client = clients.emplace_back(io);
    client.socket = std::move(socket);
    client.thread = std::thread([this, &client] { serve(client); });
  }
}

// Joins the threads of clients that have ended (the mutex held).
void ControlListener::Impl::reap()
{
  for (auto it = clients.begin(); it != clients.end();) {
    if (it->done) {
      it->thread.join();
      it = clients.erase(it);
    } else {
      ++it;
    }
  }
}

void ControlListener::Impl::serve(Client& client)
{
  asio::streambuf input(kMaxLine);
  for (;;) {
    error_code error;
    const std::size_t size = asio::read_until(client.socket, input, '\n', error);
    if (error && size == 0) {
      std::string answer;
      if (error == asio::error::not_found)
        answer = "{\"ok\":false,\"error\":\"a command line is too long\"}\n";
      if (!answer.empty())
        asio::write(client.socket, asio::buffer(answer), error);
      break;
    }
    std::string line(asio::buffers_begin(input.data()), asio::buffers_begin(input.data()) + size - 1);
    input.consume(size);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos)
      continue;
    const std::string answer = handler(line) + "\n";
    asio::write(client.socket, asio::buffer(answer), error);
    if (error)
      break;
  }
  std::lock_guard lock(mutex);
  ::shutdown(client.socket.native_handle(), SHUT_RDWR);
  client.done = true;
}

ControlListener::ControlListener(Handler handler) : impl_(std::make_unique<Impl>(std::move(handler))) {}

ControlListener::~ControlListener()
{
  stop();
}

std::uint16_t ControlListener::listen(std::uint16_t port)
{
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  return openListening(impl_->acceptor, endpoint);
}

void ControlListener::start()
{
  impl_->acceptThread = std::thread([impl = impl_.get()] { impl->acceptLoop(); });
}

void ControlListener::stop()
{
  if (!impl_->acceptThread.joinable())
    return;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    error_code ignored;
    // Wakes the blocked accept and every blocked read.
    impl_->acceptor.cancel(ignored);
    ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
    for (auto& client : impl_->clients)
      ::shutdown(client.socket.native_handle(), SHUT_RDWR);
  }
  impl_->acceptThread.join();
  error_code ignored;
  impl_->acceptor.close(ignored);
  for (auto& client : impl_->clients)
    client.thread.join();
  impl_->clients.clear();
}

}  // namespace nsvc::control
