#include "TestHttpClient.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>
#include <functional>
#include <optional>

#include <poll.h>

namespace nsvc::test {

namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr std::chrono::seconds kTimeout{5};
}  // namespace

struct TestHttpClient::Impl {
  Impl(std::uint16_t port, std::string caFile) : port(port), tlsContext(asio::ssl::context::tls_client)
  {
    useTls = !caFile.empty();
    if (useTls) {
      tlsContext.set_verify_mode(asio::ssl::verify_peer);
      tlsContext.load_verify_file(caFile);
    }
  }

  // Runs the asynchronous operations started before it to their end.
  void run()
  {
    io.restart();
    io.run();
  }

  beast::tcp_stream& lowest()
  {
    return useTls ? beast::get_lowest_layer(*tls) : *plain;
  }

  bool connected() const { return plain || tls; }

  // An idle kept connection that is readable has been ended by the server
  // (its idle limit, or a TLS close alert before the end): writing a request
  // into it would read no answer. A test that waits longer than the server's
  // idle limit between two requests must still get its answer.
  bool idleConnectionEnded()
  {
    pollfd entry{lowest().socket().native_handle(), POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
  }

  void disconnect()
  {
    plain.reset();
    tls.reset();
    buffer.clear();
  }

  bool connect()
  {
    disconnect();
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    beast::error_code error;
    if (useTls) {
      tls.emplace(io, tlsContext);
      tls->set_verify_callback(asio::ssl::host_name_verification("127.0.0.1"));
    } else {
      plain.emplace(io);
    }
    lowest().expires_after(timeout);
    lowest().async_connect(endpoint, [&](beast::error_code e) { error = e; });
    run();
    if (!error && useTls) {
      lowest().expires_after(timeout);
      tls->async_handshake(asio::ssl::stream_base::client, [&](beast::error_code e) { error = e; });
      run();
    }
    if (error) {
      lastError = error.message();
      disconnect();
      return false;
    }
    return true;
  }

  template <class Op>
  beast::error_code withStream(Op&& op)
  {
    beast::error_code error;
    lowest().expires_after(timeout);
    if (useTls)
      op(*tls, error);
    else
      op(*plain, error);
    run();
    return error;
  }

  ClientResponse exchange(const std::function<beast::error_code()>& send)
  {
    lastError.clear();
    if (connected() && buffer.size() == 0 && idleConnectionEnded())
      disconnect();
    if (!connected() && !connect())
      return {};
    if (const auto error = send()) {
      lastError = error.message();
      disconnect();
      return {};
    }
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    const auto error = withStream([&](auto& stream, beast::error_code& result) {
      http::async_read(stream, buffer, parser, [&](beast::error_code e, std::size_t) { result = e; });
    });
    if (error) {
      lastError = error.message();
      disconnect();
      return {};
    }
    auto& message = parser.get();
    ClientResponse response{message.result_int(), std::move(message.body()), message.keep_alive(), {}};
    for (const auto& field : message)
      response.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    if (!response.keepAlive)
      closed = true;
    return response;
  }

  std::uint16_t port;
  std::chrono::seconds timeout = kTimeout;
  bool useTls = false;
  asio::io_context io;
  asio::ssl::context tlsContext;
  std::optional<beast::tcp_stream> plain;
  std::optional<beast::ssl_stream<beast::tcp_stream>> tls;
  beast::flat_buffer buffer;
  std::string lastError;
  bool closed = false;  // the last answer ended the connection
};

TestHttpClient::TestHttpClient(std::uint16_t port, std::string caFile)
  : impl_(std::make_unique<Impl>(port, std::move(caFile)))
{
}

void TestHttpClient::setTimeout(std::chrono::seconds timeout) { impl_->timeout = timeout; }

TestHttpClient::~TestHttpClient() = default;

ClientResponse TestHttpClient::request(std::string_view method, std::string_view target, std::string body,
                                       std::string_view contentType, const Headers& headers)
{
  if (impl_->closed) {
    impl_->disconnect();
    impl_->closed = false;
  }
  http::request<http::string_body> message;
  message.method_string(method);
  message.target(target);
  message.version(11);
  message.set(http::field::host, host());
  if (!contentType.empty())
    message.set(http::field::content_type, contentType);
  for (const auto& [name, value] : headers)
    message.set(name, value);
  message.body() = std::move(body);
  message.prepare_payload();
  return impl_->exchange([&] {
    return impl_->withStream([&](auto& stream, beast::error_code& result) {
      http::async_write(stream, message, [&](beast::error_code e, std::size_t) { result = e; });
    });
  });
}

ClientResponse TestHttpClient::raw(std::string bytes)
{
  impl_->disconnect();
  impl_->closed = false;
  return impl_->exchange([&] {
    return impl_->withStream([&](auto& stream, beast::error_code& result) {
      asio::async_write(stream, asio::buffer(bytes), [&](beast::error_code e, std::size_t) { result = e; });
    });
  });
}

bool TestHttpClient::serverClosed()
{
  if (!impl_->connected())
    return false;
  char byte = 0;
  const auto error = impl_->withStream([&](auto& stream, beast::error_code& result) {
    stream.async_read_some(asio::buffer(&byte, 1), [&](beast::error_code e, std::size_t) { result = e; });
  });
  const bool ended = error == asio::error::eof || error == asio::ssl::error::stream_truncated;
  impl_->disconnect();
  impl_->closed = false;
  return ended;
}

std::string ClientResponse::header(std::string_view name) const
{
  for (const auto& [field, value] : headers)
    if (beast::iequals(field, name))
      return value;
  return {};
}

std::string TestHttpClient::host() const
{
  return "127.0.0.1:" + std::to_string(impl_->port);
}

const std::string& TestHttpClient::lastError() const
{
  return impl_->lastError;
}

}  // namespace nsvc::test
