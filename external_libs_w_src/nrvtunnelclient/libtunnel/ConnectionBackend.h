#pragma once
// tx::ConnectionBackend: a way to reach the destination. A backend serves any
// number of connects, one per accepted local connection.
#include "ErrorMessage.h"
#include "Socket.h"

#include <boost/function.hpp>

namespace tx {

class ConnectionBackend {
public:
  using ConnectCallback = boost::function<void(const ErrorMessage&, const SocketPtr&)>;

  virtual ~ConnectionBackend() = default;

  // Starts one connection attempt; the callback runs later on the loop thread
  // with NoError and a new socket, or with an error and an empty pointer.
  virtual void connect(const ConnectCallback& callback) = 0;
};

}  // namespace tx
