#pragma once
// hx::threading::posix::SocketPipe: a one-way channel to or from a child
// process made of a connected pair of local stream sockets. The read end
// has a receive buffer and the write end a send buffer of kBufferBytes.
// Both descriptors are closed on exec, so only a child that is given an end
// as a standard handle gets it. Being sockets, writes to an end whose peer
// has gone can be made to fail with EPIPE instead of raising SIGPIPE
// (send with MSG_NOSIGNAL).
//
// Not locked; one thread at a time. The destructor closes what is open.
namespace hx::threading::posix {

class SocketPipe {
public:
  static constexpr int kBufferBytes = 65536;

  SocketPipe();
  ~SocketPipe();
  SocketPipe(const SocketPipe&) = delete;
  SocketPipe& operator=(const SocketPipe&) = delete;

  // Closes an earlier pair and makes a new one; false (nothing open) when
  // the system refuses.
  bool open();
  // The descriptors; -1 when closed.
  int readEnd() const { return mRead; }
  int writeEnd() const { return mWrite; }
  void closeReadEnd();
  void closeWriteEnd();
  void close();

private:
  int mRead = -1;
  int mWrite = -1;
};

}  // namespace hx::threading::posix
