#pragma once
// tx::NrvTunnelPostSocket: one open tunnel through the HTTP(S) gateway, seen
// by the forwarder as an ordinary tx::Socket. The gateway cannot push data,
// so the socket polls: one transfer request at a time, carrying whatever
// write is pending, whose answer body is what the destination sent.
//
// The wait between requests adapts to the traffic: after an answer with
// activity (data sent or received) it falls to a quarter (not below the
// backend's minimum), after an idle one it doubles (not above its maximum).
// Data given while the wait has more than the backend's fast-send interval
// left goes out at once. A close first sends pending data, then the close
// request. After writeEof (the gateway has no half-close) the socket goes on
// polling for the destination's answer and closes only when the gateway
// ends the tunnel, or once a linger of empty polls at the maximal interval
// has passed and the destination has sent nothing for the backend's
// half-close quiet time, so that nothing the destination sent is dropped
// when its stream merely stalls for a while. The tunnel ends when
// the close is answered, when the gateway answers a transfer with 500
// "close", or on any failure; no request is made after that, and every
// pending callback is answered.
//
// Received bytes are bounded. While the socket buffers more than the
// backend's maxBufferedBytes, or the backend's sockets together hold more
// than its maxTotalBufferedBytes, no request is made just to poll (data to
// send and a close still go out); a read that takes the bytes resumes
// polling. In the total a socket holds what it buffers and what it gave the
// last read, until the next read (the reader asks again only once it has
// passed those on). An answer streams into the buffer as it arrives, and a
// pending read gets its bytes at once; past either bound the answer is held
// where it is (a socket whose buffer is empty may always take one piece),
// and goes on when a read takes the bytes or, held by the total, when a
// look after the maximal poll interval finds room. So a large answer
// arrives whole, only slower, and what the sockets hold stays within the
// total plus a piece each, however many tunnels are open and however much
// the gateway sends. After a close nobody reads: the rest of an answer
// under way is dropped, and a held one is abandoned at once, so that the
// close request follows.
//
// Every callback is posted to the loop, never called from inside a call.
// Destroyed, the socket drops its timer and the answers under way and sends
// nothing. Loop thread only; the backend must outlive the socket.
#include "CallableBase.h"
#include "Context.h"
#include "HttpContext.h"
#include "Socket.h"

#include <chrono>
#include <cstdint>

namespace tx {

class NrvTunnelPostBackend;

class NrvTunnelPostSocket : public Socket {
public:
  // Empty polls at the maximal interval after writeEof before the close
  // (besides the backend's half-close quiet time).
  static constexpr int cHalfCloseLingerPolls = 4;

  enum State : int {
    Created = 0,
    Waiting = 1,       // a timer runs until the next request
    Transferring = 2,  // a transfer request is in flight
    Closing = 3,       // the close request is in flight
    Closed = 4,
    Failed = 5,
  };

  // Starts the first wait at once.
  NrvTunnelPostSocket(NrvTunnelPostBackend& backend, std::uint32_t nrvid);
  ~NrvTunnelPostSocket() override;

  // A negative size takes everything buffered. Served at once from what is
  // buffered, else after the next answer that brings data, or at once once
  // the tunnel has ended.
  void read(int maxBytes, const ReadCallback& callback) override;
  // Answered once a transfer carrying the data is answered. One write at a
  // time; an empty one is answered at once with 0.
  void write(const ByteArrayPtr& bytes, const WriteCallback& callback) override;
  // Ends our sending side; the tunnel closes later (see above).
  void writeEof() override;
  // Answered with NoError once the tunnel has ended.
  void close(const CloseCallback& callback) override;
  // "nrvpost (state=1 bufsize rx=0 tx=0 eof=0 tbc=0 ival=10 nrvid=7)"
  void dumpDebug(std::ostream& os) const override;

private:
  void timeNextRequest();
  void waitFor(int delayMs);
  void onTimerHit();
  void overrideNextRequest();
  void doNextRequest();
  void onHttpTransferResponse(const HttpContext::Response& response);
  void onHttpCloseResponse(const HttpContext::Response& response);
  void handleOpenCallbacks();
  void deliverRead();
  void deliverWriteAndClose();
  bool mayPollForData() const;
  // The sink of the transfer under way.
  bool takeAnswerPiece(const char* data, std::size_t size);
  void resumeAnswer();
  void onHeldAnswerLook();
  void endTransfer();
  void lingerAfterEof(bool emptyAnswer, bool atMaximalInterval);
  void adjustPollInterval(bool activity);
  bool ended() const { return state_ == Closed || state_ == Failed; }
  std::size_t heldBytes() const { return rxBuffer_.size() + handedBytes_; }

  CallableBase callable_;
  NrvTunnelPostBackend& backend_;
  const std::uint32_t nrvid_;
  int readSize_ = 0;
  ReadCallback readCallback_;
  CloseCallback closeCallback_;
  WriteCallback writeCallback_;
  int sentBytes_ = 0;
  int ackedBytes_ = 0;
  int ival_;
  bool sentData_ = false;
  TimerPtr timer_;
  std::chrono::steady_clock::time_point nextRequestTime_;
  ErrorMessage lastError_;
  bool eof_ = false;
  bool tbc_ = false;
  ByteArrayPtr txData_;
  ByteArray rxBuffer_;
  // Given to the last read and counted in the total until the next one.
  std::size_t handedBytes_ = 0;
  int state_ = Created;
  // Polling waits for a read to take the buffer.
  bool stalled_ = false;
  // Empty polls at the maximal interval since writeEof, and since when the
  // destination has sent nothing (writeEof or the last answer with data).
  int lingerPolls_ = 0;
  std::chrono::steady_clock::time_point quietSince_;
  // The transfer under way (0: none), what its answer brought so far, and
  // whether the buffer's bounds hold it.
  HttpContext::TransferId transferId_ = 0;
  std::size_t answerBytes_ = 0;
  bool answerHeld_ = false;
  // The look for room while the total holds the answer.
  TimerPtr heldLookTimer_;
};

}  // namespace tx
