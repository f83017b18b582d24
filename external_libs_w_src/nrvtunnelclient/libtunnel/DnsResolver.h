#pragma once
// tx::DnsResolver: one asynchronous host name lookup with an optional
// time-out. Made only by resolve(); it reports once through its callback and
// is owned by its own pending handlers, so callers never hold it and a loop
// destroyed mid-lookup frees it with them.
// Loop thread only (the blocking lookup runs on asio's resolver thread).
#include "CallableBase.h"
#include "Context.h"
#include "ErrorMessage.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/function.hpp>

#include <string>

namespace tx {

class DnsResolver : private CallableBase {
public:
  using Results = boost::asio::ip::tcp::resolver::results_type;
  using Callback = boost::function<void(const ErrorMessage&, const Results&)>;

  // Looks up `host` for TCP port `port` (any address family the machine has
  // an address of). A time-out of 0 or more cancels a lookup that has not yet
  // reached the system resolver after that many ms; negative: no time-out.
  // The callback gets NoError and the addresses, DnsTimeout, or DnsFailed.
  static void resolve(Context& context, const std::string& host, int port, int timeoutMs,
                      const Callback& callback);

private:
  friend void deleteResolver(DnsResolver* resolver);

  explicit DnsResolver(Context& context);
  ~DnsResolver();

  void onTimeout(const boost::system::error_code& ec);
  void onResolve(const boost::system::error_code& ec, const Results& results);

  boost::asio::ip::tcp::resolver resolver_;
  boost::asio::steady_timer timer_;
  Callback callback_;
  std::string host_;
  int port_ = 0;
};

void deleteResolver(DnsResolver* resolver);

}  // namespace tx
