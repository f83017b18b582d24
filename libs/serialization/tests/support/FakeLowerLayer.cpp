#include "FakeLowerLayer.h"

namespace sl::testing {

void FakeLowerLayer::accept(const SuccessCallback& onSuccess, const ErrorCallback& onError)
{
  open(onSuccess, onError);
}

void FakeLowerLayer::connect(const SuccessCallback& onSuccess, const ErrorCallback& onError)
{
  open(onSuccess, onError);
}

void FakeLowerLayer::open(const SuccessCallback& onSuccess, const ErrorCallback& onError)
{
  const hx::ErrorID failure = mOpenError;
  if (failure == hx::NoError) mState = CONNECTED;
  post2worker([onSuccess, onError, failure] {
    if (failure == hx::NoError)
      onSuccess();
    else
      onError(failure);
  });
}

void FakeLowerLayer::close(hx::ErrorID reason)
{
  mCloseRequests.push_back(reason);
  if (mCloseRequests.size() > 1) return;
  post2worker([this, reason] { peerClosed(reason); });
}

hx::ErrorID FakeLowerLayer::read(unsigned int n, hx::mem::MemoryAtomList* out)
{
  if (mReceived.size() < n) return hx::sl_WrongState;
  mReceived.pop_front(*out, n);
  return hx::NoError;
}

hx::ErrorID FakeLowerLayer::readAll(hx::mem::MemoryAtomList* out) { return read(mReceived.size(), out); }

void FakeLowerLayer::write(const hx::mem::MemoryAtomList& data, const ErrorCallback&)
{
  std::string bytes;
  data.peek(bytes);
  mWrites.push_back(bytes);
}

void FakeLowerLayer::deliver(const std::string& bytes)
{
  mReceived.push_back(bytes.data(), static_cast<unsigned int>(bytes.size()));
  if (mState == CONNECTED) mUpper->onReadable();
}

void FakeLowerLayer::peerClosed(hx::ErrorID reason)
{
  if (mState == CLOSED) return;
  mState = CLOSED;
  mUpper->onClose(reason);
}

std::string FakeLowerLayer::written() const
{
  std::string all;
  for (const std::string& bytes : mWrites) all += bytes;
  return all;
}

}  // namespace sl::testing
