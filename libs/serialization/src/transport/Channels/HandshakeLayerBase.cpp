#include "transport/Channels/HandshakeLayerBase.h"

#include "delegate/ReceiverWatch.h"
#include "mem/MemoryAtomList.h"

#include <memory>

namespace sl {

HandshakeLayerBase::HandshakeLayerBase() = default;

HandshakeLayerBase::~HandshakeLayerBase()
{
  disconnect_all();
  mOnError.clear();
  mOnSuccess.clear();
}

void HandshakeLayerBase::accept(const SuccessCallback& onSuccess, const ErrorCallback& onError)
{
  open(ACCEPTING, onSuccess, onError);
}

void HandshakeLayerBase::connect(const SuccessCallback& onSuccess, const ErrorCallback& onError)
{
  open(CONNECTING, onSuccess, onError);
}

void HandshakeLayerBase::open(State opening, const SuccessCallback& onSuccess, const ErrorCallback& onError)
{
  if (mState != CLOSED) {
    if (!onError.empty()) post2worker([onError] { onError(hx::sl_WrongState); });
    return;
  }
  mState = opening;
  setConnectEvents(onSuccess, onError);
  // The layer below may still hold these after this layer is gone; the
  // watch turns them into no-ops once the destructor has disconnected.
  auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(static_cast<hx::delegate::CallBack*>(this), this);
  const SuccessCallback connected = [this, watch] {
    if (watch->isLive()) onAcceptConnect();
  };
  const ErrorCallback failed = [this, watch](hx::ErrorID code) {
    if (watch->isLive()) finishHandshake(code);
  };
  if (opening == ACCEPTING)
    mLower->accept(connected, failed);
  else
    mLower->connect(connected, failed);
}

void HandshakeLayerBase::close(hx::ErrorID reason) { mLower->close(reason); }

State HandshakeLayerBase::state() const { return mState; }

void HandshakeLayerBase::onReadable()
{
  if (mHandshaking && !mAborting) continueHandshake();
  if (mState == CONNECTED && mUpper != nullptr) mUpper->onReadable();
}

void HandshakeLayerBase::onClose(hx::ErrorID reason)
{
  // A close that comes before the layer below has reported success (the
  // handshake has not started yet) still ends the pending connection, so
  // its caller hears of it and the late success finds the layer CLOSED.
  if (mHandshaking || mState == ACCEPTING || mState == CONNECTING) {
    finishHandshake(reason != hx::NoError ? reason : hx::sl_ConnectionClosed);
    return;
  }
  mState = CLOSED;
  if (mUpper != nullptr) mUpper->onClose(reason);
}

void HandshakeLayerBase::abandon()
{
  const SuccessCallback onSuccess = mOnSuccess;
  const ErrorCallback onError = mOnError;
  mOnSuccess.clear();
  mOnError.clear();
  mHandshaking = false;
  mState = CLOSED;
  TransportLayer::abandon();
}

bool HandshakeLayerBase::isInitialized() const { return true; }

void HandshakeLayerBase::startHandshake() { mHandshaking = true; }

void HandshakeLayerBase::finishHandshake(hx::ErrorID result)
{
  mHandshaking = false;
  mAborting = false;
  if (result != hx::NoError) {
    mState = CLOSED;
    fireSingleErrorEvent(result);
    return;
  }
  mState = CONNECTED;
  fireSingleSuccessEvent();
}

void HandshakeLayerBase::abortHandshake(hx::ErrorID code)
{
  mAborting = true;
  close(code);
}

void HandshakeLayerBase::setConnectEvents(const SuccessCallback& onSuccess, const ErrorCallback& onError)
{
  mOnSuccess = onSuccess;
  mOnError = onError;
}

void HandshakeLayerBase::resetConnectEvents()
{
  const SuccessCallback onSuccess = mOnSuccess;
  const ErrorCallback onError = mOnError;
  post2worker([onSuccess, onError] { holdReferencedObjectsAlive(onSuccess, onError); });
  mOnSuccess.clear();
  mOnError.clear();
}

void HandshakeLayerBase::fireSingleSuccessEvent()
{
  if (!mOnSuccess.empty()) post2worker(mOnSuccess);
  resetConnectEvents();
}

void HandshakeLayerBase::fireSingleErrorEvent(hx::ErrorID code)
{
  if (!mOnError.empty()) {
    const ErrorCallback onError = mOnError;
    post2worker([onError, code] { onError(code); });
  }
  resetConnectEvents();
}

void HandshakeLayerBase::onAcceptConnect()
{
  if (mState != ACCEPTING && mState != CONNECTING) return;
  startHandshake();
  continueHandshake();
}

bool HandshakeLayerBase::waitLine(std::string*, const std::string&) { return false; }

hx::mem::MemoryAtomList HandshakeLayerBase::pack(const std::string& text)
{
  return hx::mem::MemoryAtomList(text.data(), static_cast<unsigned int>(text.size()));
}

void HandshakeLayerBase::holdReferencedObjectsAlive(const SuccessCallback&, const ErrorCallback&) {}

}  // namespace sl
