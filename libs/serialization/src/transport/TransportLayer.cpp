#include "transport/TransportLayer.h"

#include "threading/Post.h"
#include "transport/LiveStacks.h"
#include "transport/TransportLayerContext.h"

namespace sl {

std::atomic<std::int32_t> gTransportLayerInstances{0};

TransportLayer::TransportLayer() : mContext(new TransportLayerContext())
{
  // Completions of the stack run on the worker thread; deleting the layer
  // there too means no completion ever finds it half destroyed.
  moveToThread(mContext->workerThread());
  ++gTransportLayerInstances;
}

TransportLayer::~TransportLayer()
{
  if (mLiveStacks) mLiveStacks->remove(this);
  // The layer beneath may outlive this one (a read of its socket still
  // under way holds it); its notifications then reach nobody.
  if (mLower && mLower->mUpper == this) mLower->mUpper = nullptr;
  mLower.reset();
  delete mContext;
  --gTransportLayerInstances;
}

void TransportLayer::accept(const SuccessCallback& onSuccess, const ErrorCallback& onError)
{
  mLower->accept(onSuccess, onError);
}

void TransportLayer::connect(const SuccessCallback& onSuccess, const ErrorCallback& onError)
{
  mLower->connect(onSuccess, onError);
}

void TransportLayer::close(hx::ErrorID reason) { mLower->close(reason); }

hx::ErrorID TransportLayer::read(unsigned int n, hx::mem::MemoryAtomList* out) { return mLower->read(n, out); }

hx::ErrorID TransportLayer::readAll(hx::mem::MemoryAtomList* out) { return mLower->readAll(out); }

void TransportLayer::write(const hx::mem::MemoryAtomList& data, const ErrorCallback& onWritten)
{
  mLower->write(data, onWritten);
}

void TransportLayer::logProfile() { mLower->logProfile(); }

State TransportLayer::state() const { return mLower->state(); }

void TransportLayer::onReadable()
{
  if (mUpper != nullptr) mUpper->onReadable();
}

void TransportLayer::onClose(hx::ErrorID reason)
{
  if (mUpper != nullptr) mUpper->onClose(reason);
}

void TransportLayer::abandon()
{
  if (mLower) mLower->abandon();
}

void TransportLayer::trackIn(const std::shared_ptr<LiveStacks>& stacks)
{
  mLiveStacks = stacks;
  mLiveStacks->add(this);
}

void TransportLayer::append(SmartPtr<TransportLayer> layer)
{
  TransportLayer* end = this;
  while (end->mLower) end = end->mLower.get();
  layer->mUpper = end;
  end->mLower = layer;
}

void TransportLayer::post2worker(const boost::function<void()>& fn) { mContext->post(fn); }

bool TransportLayer::withinWorkerThread() const { return mContext->isWorkerThread(); }

}  // namespace sl
