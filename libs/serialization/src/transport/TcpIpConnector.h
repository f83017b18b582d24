#pragma once
// sl::TcpIpConnector: makes outgoing TCP connections for an endpoint
// factory. `connect` returns at once; the attempt runs on the factory's
// network thread and blocks it until the system reports (no time-out of its
// own). Exactly one callback follows, on the network thread: the connected
// one with the socket (the callee owns it) or the error one with
// sl_ConnectionRefused, for every failure, after a LogVerbose line.
//
// Bad input: only dotted IPv4 server texts are connected; names are never
// resolved, and any other text fails like a refused connection.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "transport/AsioForward.h"

#include <boost/function.hpp>

namespace sl {

class Url;

class TcpIpConnector : public hx::delegate::CallBack {
public:
  using ConnectedCallback = boost::function<void(TcpSocket*)>;
  using ErrorCallback = boost::function<void(hx::ErrorID)>;

  explicit TcpIpConnector(boost::asio::io_context& ioService);
  ~TcpIpConnector() override;

  // Any thread.
  void connect(const Url& url, const ConnectedCallback& onConnected, const ErrorCallback& onError);
  // The attempt itself (network thread); takes the socket over.
  static void connectSocket(TcpSocket* socket, const Url& url, const ConnectedCallback& onConnected,
                            const ErrorCallback& onError);
  // A new unopened socket on the factory's loop.
  TcpSocket* createSocket() const;

private:
  boost::asio::io_context& mIoService;
};

}  // namespace sl
