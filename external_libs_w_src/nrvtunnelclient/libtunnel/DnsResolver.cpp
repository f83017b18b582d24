#include "DnsResolver.h"

#include "Log.h"

#include <boost/asio/io_context.hpp>
#include <boost/shared_ptr.hpp>

#include <chrono>

namespace tx {

namespace asio = boost::asio;
using asio::ip::tcp;

DnsResolver::DnsResolver(Context& context)
    : CallableBase(context), resolver_(context.ioService()), timer_(context.ioService())
{
}

DnsResolver::~DnsResolver() = default;

void DnsResolver::resolve(Context& context, const std::string& host, int port, int timeoutMs,
                          const Callback& callback)
{
  // The resolver belongs to its own pending handlers: it goes once the last
  // of them has run, or with them when the loop is destroyed unrun.
  const boost::shared_ptr<DnsResolver> r(new DnsResolver(context), &deleteResolver);
  if (timeoutMs >= 0) {
    r->timer_.expires_after(std::chrono::milliseconds(timeoutMs));
    r->timer_.async_wait(checkCall(*r, [r](const boost::system::error_code& ec) { r->onTimeout(ec); }));
  }
  r->resolver_.async_resolve(host, std::to_string(port), tcp::resolver::address_configured,
                             checkCall(*r, [r](const boost::system::error_code& ec, const Results& results) {
                               r->onResolve(ec, results);
                             }));
  TX_LOG(Debug, "Resolving ", host, port);
  r->host_ = host;
  r->port_ = port;
  r->callback_ = callback;
}

void DnsResolver::onTimeout(const boost::system::error_code& ec)
{
  if (ec == asio::error::operation_aborted)
    return;
  TX_LOG(Debug, "timeout hit");
  resolver_.cancel();
}

void DnsResolver::onResolve(const boost::system::error_code& ec, const Results& results)
{
  ErrorMessage result;
  if (ec == asio::error::operation_aborted) {
    TX_LOG(Debug, "Resolving ", host_, port_, "timeouted");
    result = ErrorMessage(error::DnsTimeout);
  } else if (ec) {
    TX_LOG(Debug, "Error resolving", host_, port_, ec.message());
    result = ErrorMessage(error::DnsFailed);
  } else {
    TX_LOG(Debug, "Resolving ", host_, port_, "successfull");
    for (const auto& entry : results)
      TX_LOG(Debug, " in ", entry.endpoint().address().to_string());
  }
  timer_.cancel();
  if (callback_)
    callback_(result, results);
}

void deleteResolver(DnsResolver* resolver)
{
  delete resolver;
}

}  // namespace tx
