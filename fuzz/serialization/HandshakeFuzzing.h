#pragma once
// What the handshake fuzz targets share: a worker thread with a queue (the
// layers post their results there), and a bottom layer that holds the
// fuzzer's bytes, hands the layer above no more than it holds, and ends a
// close later on the worker, as the TCP layer does.
#include "mem/MemoryAtomList.h"
#include "threading/ThreadObj.h"
#include "transport/TransportLayer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace fuzzing {

// The layers' worker is the fuzzing thread itself, adopted as a thread
// object with a queue: what the layers post waits there until the harness
// runs it, so an input costs no thread hand-off, and nothing it posted runs
// after it has returned.
inline hx::threading::ThreadObj& worker()
{
  static hx::threading::ThreadObj* const thread = [] {
    auto* adopted = new hx::threading::ThreadObj("handshake fuzz", false, true);
    adopted->AssignCurrentForeignThread();
    return adopted;
  }();
  return *thread;
}

// Runs the calls queued now (and only those); false when none was queued.
inline bool runQueuedRound()
{
  hx::threading::ThreadObj& thread = worker();
  std::int64_t queued = thread.GetFuncQueueSize();
  if (queued <= 0) return false;
  while (queued-- > 0 && thread.execNextFunc()) {
  }
  return true;
}

// Runs `fn` on the worker behind what is queued, then lets what it posted
// (and what that posted) run, up to four rounds in all, and returns; a
// round that leaves nothing queued ends it early.
inline void runOnWorker(const std::function<void()>& fn)
{
  runQueuedRound();
  fn();
  for (int round = 1; round < 4 && runQueuedRound(); ++round) {
  }
}

// Runs what the input's layers still posted until nothing is queued, as a
// worker thread would after the input: the next input starts on an empty
// queue. A stack that kept posting for ever shows as the input's time-out.
inline void finishOnWorker()
{
  while (runQueuedRound()) {
  }
}

// The top of the stack: leaves the payload below, so that what was taken
// there is what the handshake took.
class Top : public sl::TransportLayer {
public:
  void onReadable() override {}
  void onClose(hx::ErrorID) override {}
};

class BytesBelow : public sl::TransportLayer {
public:
  void accept(const SuccessCallback& onSuccess, const ErrorCallback&) override { open(onSuccess); }
  void connect(const SuccessCallback& onSuccess, const ErrorCallback&) override { open(onSuccess); }
  void close(hx::ErrorID reason) override
  {
    if (mClosing) return;
    mClosing = true;
    post2worker([this, reason] {
      mState = sl::CLOSED;
      mUpper->onClose(reason);
    });
  }
  hx::ErrorID read(unsigned int n, hx::mem::MemoryAtomList* out) override
  {
    if (mHeld.size() < n) return hx::sl_WrongState;
    mHeld.pop_front(*out, n);
    mTaken += n;
    return hx::NoError;
  }
  hx::ErrorID readAll(hx::mem::MemoryAtomList* out) override { return read(mHeld.size(), out); }
  void write(const hx::mem::MemoryAtomList& data, const ErrorCallback&) override
  {
    std::string bytes;
    data.peek(bytes);
    mWritten += bytes;
    ++mWrites;
  }
  void logProfile() override {}
  sl::State state() const override { return mState; }

  // The bytes in pieces of `piece` bytes, each announced on its own.
  void deliver(const std::uint8_t* data, std::size_t size, std::size_t piece)
  {
    for (std::size_t at = 0; at < size && mState == sl::CONNECTED; at += piece) {
      const std::size_t n = size - at < piece ? size - at : piece;
      mHeld.push_back(data + at, static_cast<unsigned int>(n));
      mReceived += n;
      mUpper->onReadable();
    }
  }

  std::size_t taken() const { return mTaken; }
  std::size_t received() const { return mReceived; }
  const std::string& written() const { return mWritten; }
  int writes() const { return mWrites; }

private:
  void open(const SuccessCallback& onSuccess)
  {
    mState = sl::CONNECTED;
    post2worker(onSuccess);
  }

  sl::State mState = sl::CLOSED;
  bool mClosing = false;
  hx::mem::MemoryAtomList mHeld;
  std::size_t mTaken = 0;
  std::size_t mReceived = 0;
  std::string mWritten;
  int mWrites = 0;
};

// What the layer reported; every report is checked against the rest.
struct Results {
  int successes = 0;
  int errors = 0;
  hx::ErrorID lastError = hx::NoError;
  int total() const { return successes + errors; }
};

}  // namespace fuzzing
