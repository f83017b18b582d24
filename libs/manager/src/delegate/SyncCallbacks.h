#pragma once
// hx::delegate::SyncCallbacks: joins several asynchronous operations into
// one result. The owner creates it with a success and an error callback and
// hands out result callbacks, one pair per operation (bindSuccess with
// bindError or bindWarning), or a single bindSuccessOnly / bindErrorOnly for
// an operation that reports only one way. Once every operation has answered
// the collector calls exactly one of its own callbacks, once: the error
// callback with the first error, else the success callback. It holds itself
// alive until then; one whose operations never answer stays alive.
//
// Answers may arrive on any threads: counters and result are guarded by the
// collector's lock, and its own callback runs on the thread of the last
// answer, outside that lock. Handed-out callbacks do nothing once the
// collector is gone.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Obj.h"

#include <boost/function.hpp>

#include <cstdint>
#include <mutex>
#include <string>

namespace hx::delegate {

class SyncCallbacks : public CallBack, public smart_ptr::Obj {
public:
  SyncCallbacks(const boost::function<void()>& onSuccess, const boost::function<void(ErrorID)>& onError);
  ~SyncCallbacks() override;

  boost::function<void()> bindSuccess();
  boost::function<void(ErrorID)> bindError();
  boost::function<void(ErrorID)> bindError(const char* text);
  // An answer through it never makes the collection fail.
  boost::function<void(ErrorID)> bindWarning(const char* text);
  boost::function<void(ErrorID)> bindErrorOnly();
  boost::function<void()> bindSuccessOnly();

  void onSuccess();
  void onError(ErrorID error, std::string text);
  void onWarning(ErrorID error, std::string text);
  // Finishes the collection when everything has answered.
  void onVerifyState();
  // When nothing is outstanding, queues onVerifyState on the current thread
  // (for an owner that may have started no operation at all).
  void triggerUpdate();

  std::uint32_t pendingSuccess() const;
  std::uint32_t pendingError() const;
  ErrorID combinedResult() const;

private:
  void answered(ErrorID error);

  boost::function<void()> mOnSuccess;
  boost::function<void(ErrorID)> mOnError;
  std::uint32_t mPendingSuccess = 0;
  std::uint32_t mPendingError = 0;
  ErrorID mCombinedResult = NoError;
  bool mFinished = false;
  SmartPtr<SyncCallbacks> mSelf;
  mutable std::mutex mLock;
};

}  // namespace hx::delegate
