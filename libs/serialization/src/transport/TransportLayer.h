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

namespace hx::mem {
class MemoryAtomList;
}

namespace sl {

class TransportLayerContext;

class TransportLayer : public virtual hx::smart_ptr::Obj {
public:
  using SuccessCallback = boost::function<void()>;
  using ErrorCallback = boost::function<void(hx::ErrorID)>;

  TransportLayer();
  TransportLayer(const TransportLayer&) = delete;
  TransportLayer& operator=(const TransportLayer&) = delete;
  // Releases the layer beneath, then the context.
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
};

}  // namespace sl
