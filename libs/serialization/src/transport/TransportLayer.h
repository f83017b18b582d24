#pragma once
// sl::TransportLayer: the base of every layer of a connection. A channel is
// a stack of layers over one TCP socket; the user holds the top layer, each
// layer owns the one beneath it (mLower) and knows the one above by a plain
// pointer (mUpper). Requests (accept, connect, close, read, readAll, write,
// logProfile, state) travel down until a layer implements them;
// notifications (onReadable, onClose) travel up. A layer overrides what it
// takes part in and passes the rest on.
//
// Thread rule: every operation of a stack runs on its worker thread, the
// thread that constructed the layer (see TransportLayerContext); other
// threads reach it through post2worker. The last release of a layer also
// happens there, so a stack never dies under a running completion. Layers
// carry no lock.
//
// Bad input: the base operations do not check for a missing neighbour; a
// stack is complete (a bottom that implements the requests, a top that
// implements the notifications) before anything is called on it.
#include "ErrorID.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "presentation/EnumerationNames.h"

#include <boost/function.hpp>

#include <atomic>
#include <cstdint>
#include <memory>

namespace hx::mem {
class MemoryAtomList;
}

namespace sl {

class LiveStacks;
class TransportLayerContext;

// Layers in the process.
extern std::atomic<std::int32_t> gTransportLayerInstances;

class TransportLayer : public virtual hx::smart_ptr::Obj {
public:
  using SuccessCallback = boost::function<void()>;
  using ErrorCallback = boost::function<void(hx::ErrorID)>;

  TransportLayer();
  TransportLayer(const TransportLayer&) = delete;
  TransportLayer& operator=(const TransportLayer&) = delete;
  // Leaves its stack registry, releases the layer beneath, then the context.
  ~TransportLayer() override;

  virtual void accept(const SuccessCallback& onSuccess, const ErrorCallback& onError);
  virtual void connect(const SuccessCallback& onSuccess, const ErrorCallback& onError);
  virtual void close(hx::ErrorID reason);
  // Appends exactly n held bytes to `out`, or nothing and a non-zero result.
  virtual hx::ErrorID read(unsigned int n, hx::mem::MemoryAtomList* out);
  virtual hx::ErrorID readAll(hx::mem::MemoryAtomList* out);
  virtual void write(const hx::mem::MemoryAtomList& data, const ErrorCallback& onWritten);
  virtual void logProfile();
  virtual State state() const;
  virtual void onReadable();
  virtual void onClose(hx::ErrorID reason);
  // The stack's network thread is ending: whatever this layer holds for a
  // close or a handshake under way (which can no longer finish) is dropped
  // now, its socket closed and released, and the layer is CLOSED; then the
  // same for the layer beneath. Nobody is told. Worker thread; the caller
  // holds a reference to the top for the whole walk.
  virtual void abandon();
  // Enters this layer, the top of a stack, in `stacks` until it is destroyed.
  void trackIn(const std::shared_ptr<LiveStacks>& stacks);

  // Puts `layer` beneath the lowest layer of the chain that starts here.
  void append(SmartPtr<TransportLayer> layer);
  // Runs `fn` later on the worker thread; dropped when that thread is gone.
  void post2worker(const boost::function<void()>& fn);
  // True on the worker thread.
  bool withinWorkerThread() const;

  TransportLayer* upper() const { return mUpper; }
  const SmartPtr<TransportLayer>& lower() const { return mLower; }
  TransportLayerContext* context() const { return mContext; }

protected:
  SmartPtr<TransportLayer> mLower;
  TransportLayer* mUpper = nullptr;
  TransportLayerContext* mContext;

private:
  std::shared_ptr<LiveStacks> mLiveStacks;
};

}  // namespace sl
