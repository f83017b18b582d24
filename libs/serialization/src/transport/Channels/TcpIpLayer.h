#pragma once
// sl::TcpIpLayer: the bottom layer of every channel stack. It owns one
// connected TCP socket, keeps one receive of at most 16384 bytes running
// while connected, holds what arrived until the layer above pulls it, sends
// queued buffers one chunk of at most 8192 bytes at a time in queue order
// (a chunk carries the following buffers' bytes too when the front one ends
// short of it: a message's packages and a run of acknowledgements leave in
// one send instead of one each; the bytes on the wire are the same; what
// the layers above write while they handle received bytes waits until they
// are done, so that its first piece does not leave alone),
// and turns every socket failure and close request into one upward onClose
// with the first reason recorded (socket failures give sl_ConnectionClosed).
// Nagle is off on the socket, and received bytes are acknowledged at once
// once the layers above have seen them (an answer they sent right away
// carries the acknowledgement): small writes in a row, ours or a relaying
// peer's, never wait for a delayed acknowledgement.
//
// Thread rule: everything runs on the worker thread, which must be the
// thread that runs the socket's event loop (the factory's network thread).
// Completions that arrive once the layer is CLOSED or DESTROYED leave it
// alone: they hold the separately allocated state cell and look there first.
// The cell is atomic, so `state` may be asked from any thread.
//
// Bad input: `read` of more than is held moves nothing and fails;
// the error callbacks of accept/connect/start are never called; a second
// close only logs.
#include "delegate/CallBack.h"
#include "mem/MemoryAtomList.h"
#include "transport/AsioForward.h"
#include "transport/TransportLayer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace boost::system {
class error_code;
}

namespace sl {

class TcpIpLayer : public TransportLayer, public hx::delegate::CallBack {
public:
  static constexpr unsigned int cReadBufferSize = 16384;
  static constexpr unsigned int cWriteChunkSize = 8192;

  // One queued write. `data` names the caller's very slices (a hand-over,
  // not a view with slices of its own: a view made a slice per slice of
  // every package) and is never changed here; `sent` counts the bytes of
  // it that have left and `next` stands at the first one still to go, so
  // that a large write is walked once, not from its start for every chunk.
  // Callers hand over lists they no longer change.
  struct OutputElement {
    // Spelled out: clang 14 (the fuzz build) does not build an aggregate
    // from parentheses, as emplace_back needs.
    OutputElement(const hx::mem::MemoryAtomList& written, const ErrorCallback& done) : onWritten(done)
    {
      data = written;
      next = data.begin();
    }
    // `next` points into this element's own chain: never copied or moved
    // (the queue builds its elements in place and keeps them there).
    OutputElement(const OutputElement&) = delete;
    OutputElement& operator=(const OutputElement&) = delete;
    unsigned int unsent() const { return data.size() - sent; }
    hx::mem::MemoryAtomList data;
    hx::mem::MemoryAtomList::iterator next;
    unsigned int sent = 0;
    ErrorCallback onWritten;
  };

  // Takes the socket over (the pointer is left as it was); state CLOSED.
  explicit TcpIpLayer(TcpSocket*& socket);
  ~TcpIpLayer() override;

  // All three: CONNECTED, the success callback posted, the receive started.
  void accept(const SuccessCallback& onSuccess, const ErrorCallback& onError) override;
  void connect(const SuccessCallback& onSuccess, const ErrorCallback& onError) override;
  void start(const SuccessCallback& onSuccess, const ErrorCallback& onError);
  // Posts onClose with the reason to the worker thread.
  void close(hx::ErrorID reason) override;
  // Moves exactly n held bytes to the end of `out`; otherwise moves nothing
  // and returns sl_WrongState while CONNECTED, hx_CouldNotReadFile else.
  hx::ErrorID read(unsigned int n, hx::mem::MemoryAtomList* out) override;
  hx::ErrorID readAll(hx::mem::MemoryAtomList* out) override;
  // Queues the bytes (sharing their slices, which must not change until
  // the callback has run or the layer is gone); sending starts only when the
  // layer is CONNECTED and idle. The callback (may be empty) runs once the
  // last byte of this element has gone; never when the connection ends first.
  void write(const hx::mem::MemoryAtomList& data, const ErrorCallback& onWritten) override;
  void logProfile() override;
  State state() const override;
  void onReadable() override;
  void onClose(hx::ErrorID reason) override;
  // CLOSED at once, without waiting for the cancelled receive; the socket
  // is closed and released while its event loop still exists, the queued
  // output dropped.
  void abandon() override;

  unsigned int bytesAvailable() const { return mReceived.size(); }
  std::uint64_t bytesRead() const { return mBytesRead; }
  std::uint64_t bytesSent() const { return mBytesSent; }
  std::uint64_t bytesScheduled() const { return mBytesScheduled; }

  void set(State state);
  // True when the state is `expected`; otherwise posts the error callback
  // (when set) with sl_WrongState and returns false.
  bool checkState(State expected, const ErrorCallback& onError);
  // Cancel, shut down, close; each step's failure is ignored.
  void tryCloseSocket();

private:
  void readSome();
  void writeSome();
  void handle_read(const boost::system::error_code& error, std::size_t n);
  void handle_write(const boost::system::error_code& error, std::size_t n);
  static void invoke_handle_read(const boost::system::error_code& error, std::size_t n, TcpIpLayer* layer,
                                 const std::shared_ptr<std::atomic<State>>& cell);
  static void invoke_handle_write(const boost::system::error_code& error, std::size_t n, TcpIpLayer* layer,
                                  const std::shared_ptr<std::atomic<State>>& cell);
  void setReadInProgress() { mReadInProgress = true; }
  void resetReadInProgress() { mReadInProgress = false; }
  void setWriteInProgress() { mWriteInProgress = true; }
  void resetWriteInProgress() { mWriteInProgress = false; }

  std::unique_ptr<TcpSocket> mSocket;
  bool mWriteInProgress = false;
  bool mReadInProgress = false;
  // Set while the layers above handle received bytes: their writes queue
  // and leave together when they are done.
  bool mHoldWrites = false;
  hx::mem::MemoryAtomList mReceived;
  std::deque<OutputElement> mOutput;
  // Room for the callbacks a completed send runs (see handle_write).
  std::vector<ErrorCallback> mDoneCallbacks;
  std::array<char, cReadBufferSize> mReadBuffer;
  std::array<char, cWriteChunkSize> mWriteBuffer;
  std::shared_ptr<std::atomic<State>> mState;
  hx::ErrorID mCloseReason = hx::NoError;
  std::uint64_t mBytesRead = 0;
  std::uint64_t mBytesSent = 0;
  std::uint64_t mBytesScheduled = 0;
  std::uint64_t mLastProfileTime = 0;
  std::uint64_t mSentAtLastProfile = 0;
};

}  // namespace sl
