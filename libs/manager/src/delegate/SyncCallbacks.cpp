#include "delegate/SyncCallbacks.h"

#include "delegate/Signal.h"
#include "delegate/bind_w_args.h"
#include "threading/Post.h"

namespace hx::delegate {

SyncCallbacks::SyncCallbacks(const boost::function<void()>& onSuccess, const boost::function<void(ErrorID)>& onError)
    : mOnSuccess(onSuccess), mOnError(onError), mSelf(this)
{
}

SyncCallbacks::~SyncCallbacks() { disconnect_all(); }

boost::function<void()> SyncCallbacks::bindSuccess()
{
  {
    std::lock_guard<std::mutex> lock(mLock);
    ++mPendingSuccess;
  }
  return ABind0<signal<void()>>(bind(this, &SyncCallbacks::onSuccess));
}

boost::function<void(ErrorID)> SyncCallbacks::bindError() { return bindError(""); }

boost::function<void(ErrorID)> SyncCallbacks::bindError(const char* text)
{
  {
    std::lock_guard<std::mutex> lock(mLock);
    ++mPendingError;
  }
  return ABind1<signal<void(ErrorID, std::string)>, std::string>(bind(this, &SyncCallbacks::onError),
                                                                 text != nullptr ? text : "");
}

boost::function<void(ErrorID)> SyncCallbacks::bindWarning(const char* text)
{
  {
    std::lock_guard<std::mutex> lock(mLock);
    ++mPendingError;
  }
  return ABind1<signal<void(ErrorID, std::string)>, std::string>(bind(this, &SyncCallbacks::onWarning),
                                                                 text != nullptr ? text : "");
}

boost::function<void(ErrorID)> SyncCallbacks::bindErrorOnly()
{
  {
    std::lock_guard<std::mutex> lock(mLock);
    ++mPendingSuccess;
    ++mPendingError;
  }
  return ABind1<signal<void(ErrorID, std::string)>, std::string>(bind(this, &SyncCallbacks::onError), "");
}

boost::function<void()> SyncCallbacks::bindSuccessOnly()
{
  {
    std::lock_guard<std::mutex> lock(mLock);
    ++mPendingSuccess;
    ++mPendingError;
  }
  return ABind0<signal<void()>>(bind(this, &SyncCallbacks::onSuccess));
}

void SyncCallbacks::answered(ErrorID error)
{
  {
    std::lock_guard<std::mutex> lock(mLock);
    if (error != NoError) merge(&mCombinedResult, error);
    // An answer not covered by a handed-out callback leaves the counters at 0.
    if (mPendingSuccess > 0) --mPendingSuccess;
    if (mPendingError > 0) --mPendingError;
  }
  onVerifyState();
}

void SyncCallbacks::onSuccess() { answered(NoError); }

void SyncCallbacks::onError(ErrorID error, std::string) { answered(error); }

void SyncCallbacks::onWarning(ErrorID, std::string) { answered(NoError); }

void SyncCallbacks::onVerifyState()
{
  SmartPtr<SyncCallbacks> self;
  ErrorID result = NoError;
  {
    std::lock_guard<std::mutex> lock(mLock);
    if (mFinished || mPendingSuccess != 0 || mPendingError != 0) return;
    mFinished = true;
    result = mCombinedResult;
    // Released below, after the callback, so the collector outlives it.
    self.swap(mSelf);
  }
  if (result != NoError) {
    if (!mOnError.empty()) mOnError(result);
  } else if (!mOnSuccess.empty()) {
    mOnSuccess();
  }
}

void SyncCallbacks::triggerUpdate()
{
  {
    std::lock_guard<std::mutex> lock(mLock);
    if (mPendingSuccess != 0 || mPendingError != 0) return;
  }
  threading::post2current(
      SmartPtr<Foo_w_ArgsBase>(bind_w_args(this, &SyncCallbacks::onVerifyState, nullptr, nullptr)));
}

std::uint32_t SyncCallbacks::pendingSuccess() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mPendingSuccess;
}

std::uint32_t SyncCallbacks::pendingError() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mPendingError;
}

ErrorID SyncCallbacks::combinedResult() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mCombinedResult;
}

}  // namespace hx::delegate
