#pragma once
// hx::LastErrorPolicy: gives an object a last error and a signal that tells
// observers when it changed. The signal is never emitted from inside the
// change: the notification goes through the changing thread's queue, at
// most once per command that thread executes, and carries the last error as
// it is when the queued emission runs, so that observers always end on the
// value that holds.
//
// No lock: the last error is changed on the object's thread (a thread with a
// queue; on one without, observers are told at once).
#include "ErrorID.h"
#include "delegate/Signal.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace hx {
namespace threading {
class ThreadObj;
}

class LastErrorPolicy {
public:
  LastErrorPolicy();
  virtual ~LastErrorPolicy();

  void attach(threading::ThreadObj* thread);
  void detach();
  threading::ThreadObj* getThreadObj() const { return mThread; }

  ErrorID lastError() const;
  // Stores `error` and notifies when it differs from the last error.
  void lastError(ErrorID error);

  // Posts the emission of the error signal unless one was posted during the
  // command the calling thread runs now; nothing without receivers.
  virtual void notifyError();

  // Emitted with the last error; connect with the receiver's thread.
  const delegate::signal<void(ErrorID)>& errorSignal() const { return mErrorSignal; }

private:
  // The last error, shared with the queued emissions.
  std::shared_ptr<std::atomic<ErrorID>> mLastError;
  // Commands the notifying thread had executed at the last notification; 0
  // when none was posted.
  std::uint64_t mNotifiedAt = 0;
  threading::ThreadObj* mNotifiedOn = nullptr;
  threading::ThreadObj* mThread = nullptr;
  delegate::signal<void(ErrorID)> mErrorSignal;
};

}  // namespace hx
