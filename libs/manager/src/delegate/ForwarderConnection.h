#pragma once
// sigfwd::connection: the outcome of forwarding a Qt signal to a callable
// (sigfwd::connectx). It does not own the forwarder: dropping the connection
// leaves the forwarding in place, and the forwarder goes with its sender.
// The pointer it keeps follows the forwarder's deletion, so disconnecting
// after the sender has gone is harmless. Use it on the sender's thread.
#include <QObject>
#include <QPointer>

#include <cstdint>

namespace sigfwd {

enum result : std::int32_t {
  result_connected = 0,
  // The callable's parameter list does not fit the signal (checked only on request).
  result_mismatch = -1,
  // The sender has no such signal.
  result_no_signal = -2,
  result_disconnected = 1,
};

class connection {
public:
  // Holds `forwarder` when `code` is result_connected; otherwise deletes it
  // at once and holds none.
  connection(QObject* forwarder, result code);

  // Deletes the forwarder if there is one; the result becomes disconnected.
  void disconnect();
  // Deletes the forwarder if there is one; the result stays.
  void free_qobj();
  explicit operator bool() const { return mResult == result_connected; }

  result mResult;
  // Null when there is none (failed, disconnected, or gone with its sender).
  QPointer<QObject> mForwarder;
};

}  // namespace sigfwd
