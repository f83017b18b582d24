#include "RawHttpServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <cctype>

namespace tunneltest {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

std::string lower(std::string text)
{
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

const char* reason(int status)
{
  switch (status) {
  case 200: return "OK";
  case 404: return "Not Found";
  case 407: return "Proxy Authentication Required";
  case 500: return "Internal Server Error";
  case 502: return "Bad Gateway";
  default: return "Status";
  }
}

}  // namespace

std::string RawRequest::header(const std::string& name) const
{
  const std::string wanted = lower(name) + ":";
  for (const std::string& line : headerLines) {
    if (lower(line.substr(0, wanted.size())) == wanted) {
      std::string value = line.substr(wanted.size());
      while (!value.empty() && value.front() == ' ')
        value.erase(0, 1);
      return value;
    }
  }
  return std::string();
}

bool RawRequest::hasHeader(const std::string& name) const
{
  const std::string wanted = lower(name) + ":";
  for (const std::string& line : headerLines) {
    if (lower(line.substr(0, wanted.size())) == wanted)
      return true;
  }
  return false;
}

std::string RawRequest::path() const
{
  const auto first = requestLine.find(' ');
  const auto second = requestLine.find(' ', first + 1);
  return first == std::string::npos ? std::string() : requestLine.substr(first + 1, second - first - 1);
}

struct RawHttpServer::State : std::enable_shared_from_this<State> {
  explicit State(asio::io_context& io) : acceptor(io) {}

  void accept();

  tcp::acceptor acceptor;
  Responder responder;
  std::vector<RawRequest> requests;
  std::vector<std::weak_ptr<tcp::socket>> sockets;
  // Sessions that never answer, kept open until the server goes.
  std::vector<std::shared_ptr<void>> silent;
  int port = 0;
};

namespace {

struct Session : std::enable_shared_from_this<Session> {
  Session(std::shared_ptr<RawHttpServer::State> s, std::shared_ptr<tcp::socket> sock)
      : state(std::move(s)), socket(std::move(sock))
  {
  }

  void readHead()
  {
    asio::async_read_until(*socket, asio::dynamic_buffer(buffer), "\r\n\r\n",
                           [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
                             if (!ec)
                               self->onHead(n);
                           });
  }

  void onHead(std::size_t headSize)
  {
    RawRequest request;
    const std::string head = buffer.substr(0, headSize - 4);
    buffer.erase(0, headSize);
    std::size_t start = 0;
    bool first = true;
    while (start <= head.size()) {
      std::size_t end = head.find("\r\n", start);
      if (end == std::string::npos)
        end = head.size();
      const std::string line = head.substr(start, end - start);
      if (first)
        request.requestLine = line;
      else
        request.headerLines.push_back(line);
      first = false;
      start = end + 2;
    }
    const std::string length = request.header("Content-Length");
    const std::size_t size = length.empty() ? 0 : std::stoul(length);
    pending = std::move(request);
    readBody(size);
  }

  void readBody(std::size_t size)
  {
    if (buffer.size() >= size) {
      pending.body = buffer.substr(0, size);
      buffer.erase(0, size);
      answer();
      return;
    }
    asio::async_read(*socket, asio::dynamic_buffer(buffer), asio::transfer_exactly(size - buffer.size()),
                     [self = shared_from_this(), size](const boost::system::error_code& ec, std::size_t) {
                       if (!ec)
                         self->readBody(size);
                     });
  }

  void answer()
  {
    state->requests.push_back(pending);
    const RawAnswer a = state->responder ? state->responder(pending) : RawAnswer();
    if (a.silent) {
      state->silent.push_back(shared_from_this());
      return;
    }
    const bool close = lower(pending.header("Connection")) == "close";
    out = "HTTP/1.1 " + std::to_string(a.status) + " " + reason(a.status) + "\r\nContent-Length: " +
          std::to_string(a.body.size()) + "\r\n" + (close ? "Connection: close\r\n" : "") + "\r\n" + a.body;
    asio::async_write(*socket, asio::buffer(out),
                      [self = shared_from_this(), close](const boost::system::error_code& ec, std::size_t) {
                        if (ec)
                          return;
                        if (close) {
                          boost::system::error_code ignored;
                          self->socket->shutdown(tcp::socket::shutdown_both, ignored);
                          return;
                        }
                        self->readHead();
                      });
  }

  std::shared_ptr<RawHttpServer::State> state;
  std::shared_ptr<tcp::socket> socket;
  std::string buffer;
  std::string out;
  RawRequest pending;
};

}  // namespace

void RawHttpServer::State::accept()
{
  auto socket = std::make_shared<tcp::socket>(acceptor.get_executor());
  acceptor.async_accept(*socket, [self = shared_from_this(), socket](const boost::system::error_code& ec) {
    if (ec)
      return;
    self->sockets.push_back(socket);
    std::make_shared<Session>(self, socket)->readHead();
    self->accept();
  });
}

RawHttpServer::RawHttpServer(tx::Context& context, Responder responder)
    : state_(std::make_shared<State>(context.ioService()))
{
  state_->responder = std::move(responder);
  const tcp::endpoint local(asio::ip::make_address_v4("127.0.0.1"), 0);
  state_->acceptor.open(local.protocol());
  state_->acceptor.bind(local);
  state_->acceptor.listen();
  state_->port = state_->acceptor.local_endpoint().port();
  state_->accept();
}

RawHttpServer::~RawHttpServer()
{
  boost::system::error_code ignored;
  state_->acceptor.close(ignored);
  for (const auto& weak : state_->sockets) {
    if (auto socket = weak.lock())
      socket->close(ignored);
  }
  state_->silent.clear();
}

int RawHttpServer::port() const
{
  return state_->port;
}

std::string RawHttpServer::url() const
{
  return "http://127.0.0.1:" + std::to_string(port());
}

const std::vector<RawRequest>& RawHttpServer::requests() const
{
  return state_->requests;
}

void RawHttpServer::setResponder(Responder responder)
{
  state_->responder = std::move(responder);
}

}  // namespace tunneltest
