#pragma once
// tx::ConnectionForwarder: joins each accepted local connection ("from") to a
// connection to the destination ("dest") made by the backend, and copies
// bytes both ways until both sides have ended. End of stream is handled per
// direction (half-close); any error finishes the whole connection, exactly
// once. Each direction has at most one read or one write outstanding, so the
// slower side holds the faster one back. Loop thread only.
//
// A direction reads "any amount" until such a read comes back with exactly
// cBulkReadThreshold bytes, the TCP socket's own read size: it was cut
// short, the sender sends in bulk, and the reads ask for up to
// cBulkReadBytes while they bring at least cBulkReadThreshold. A short read
// goes back to "any amount", and so does any other size of an "any amount"
// read: a tunnel socket hands over all it holds that way, without a copy.
// So the one buffer in flight per direction holds at most cBulkReadBytes,
// or what a tunnel socket already holds.
#include "CallableBase.h"
#include "ConnectionBackend.h"
#include "Context.h"
#include "ErrorMessage.h"
#include "Socket.h"

#include <boost/function.hpp>

#include <map>
#include <memory>

namespace tx {

class ConnectionForwarder : private CallableBase {
public:
  struct Connection {
    int id = 0;
    // 1 while the destination is being connected, 2 once forwarding.
    int state = 1;
    SocketPtr from;
    SocketPtr dest;
    bool fromEof = false;
    bool destEof = false;
    // What the next read of each direction asks for (-1: any amount).
    int fromReadMax = -1;
    int destReadMax = -1;
  };

  static constexpr int cBulkReadThreshold = 8192;
  static constexpr int cBulkReadBytes = 256 * 1024;

  explicit ConnectionForwarder(Context& context);
  // Drops every connection without a close request, and the sockets whose
  // close is still under way; completions still queued for the forwarder are
  // dropped.
  ~ConnectionForwarder();

  // Where new connections go; not owned, must live while the loop runs.
  void setBackend(ConnectionBackend* backend);
  // Starts forwarding an accepted local socket: connects the destination
  // first, reads nothing before.
  void add(const SocketPtr& from);
  // Finishes every connection with Aborted "Aborted by user", lowest id first.
  void shutdown();
  // Forgets every connection without finishing it, and the sockets of
  // finished connections whose close has not completed yet (the loop has
  // ended): all these sockets go now, while the backend they use still
  // exists.
  void dropConnections();
  // Logs the connection table at `level` (0..4, anything else as Debug).
  void dump(int level) const;

  // Called after a connect to the destination failed and its connection
  // was finished.
  boost::function<void(const ErrorMessage&)> connectErrorCallback;

private:
  // One direction of a connection (defined with the forwarding steps).
  struct Direction;
  static const Direction cFromToDest;
  static const Direction cDestToFrom;

  Connection* find(int id);
  void startRead(const Direction& dir, Connection& c);
  void onRead(const Direction& dir, const ErrorMessage& result, const ByteArrayPtr& bytes, int id);
  void onWrite(const Direction& dir, const ErrorMessage& result, int id);
  void onConnect(const ErrorMessage& result, const SocketPtr& socket, int id);
  void onReadFrom(const ErrorMessage& result, const ByteArrayPtr& bytes, int id);
  void onReadDest(const ErrorMessage& result, const ByteArrayPtr& bytes, int id);
  void onWriteToDest(const ErrorMessage& result, unsigned long written, int id);
  void onWriteToFrom(const ErrorMessage& result, unsigned long written, int id);
  void forwardFromToDest(Connection& c);
  void forwardDestToFrom(Connection& c);
  void checkFinishedConnection(Connection& c);
  void finishConnection(int id, const ErrorMessage& reason);
  void closeSocket(const SocketPtr& socket);

  int nextConnectionId_ = 1;
  std::map<int, std::unique_ptr<Connection>> connections_;
  // Sockets of finished connections until their close completes, by close.
  int nextCloseId_ = 1;
  std::map<int, SocketPtr> closing_;
  ConnectionBackend* backend_ = nullptr;
};

}  // namespace tx
