#pragma once
// sl::HandshakeLayerBase: a layer that runs a short exchange of its own
// before its stack carries data. On accept or connect it first has the
// layer below accept or connect; once that has succeeded it runs its
// handshake over the layer below (startHandshake, then continueHandshake on
// every readable event) and only on success reports the connection and lets
// readable events through to the layer above. What the layer above reads
// and writes passes straight to the layer below; this layer keeps no
// receive buffer.
//
// A concrete layer supplies startHandshake (calling the base's first),
// continueHandshake (taking exactly its protocol's bytes with `read`,
// returning untouched when fewer are buffered) and isInitialized. It ends
// the exchange with finishHandshake(NoError) or, on a protocol failure,
// with abortHandshake(code), which closes the connection; the code then
// reaches the error callback through the close path.
//
// Thread rule: everything runs on the stack's worker thread; no lock. The
// result callbacks are always posted to the worker, never run inside the
// layer's own call. Of the two, at most one runs, once.
//
// Bad input: accept or connect while not CLOSED gives that caller
// sl_WrongState (posted) and leaves the pending connection alone. A close
// while the connection is still being opened reports the close's code, or
// sl_ConnectionClosed for NoError, to the error callback and nothing to the
// layer above. There is no time-out: a silent peer leaves the handshake
// waiting until the connection closes.
#include "delegate/CallBack.h"
#include "transport/TransportLayer.h"

#include <string>

namespace hx::mem {
class MemoryAtomList;
}

namespace sl {

class HandshakeLayerBase : public TransportLayer, public hx::delegate::CallBack {
public:
  // Cuts the callbacks still held by the layer below first; neither closes
  // the layer below nor reports anything.
  ~HandshakeLayerBase() override;

  void accept(const SuccessCallback& onSuccess, const ErrorCallback& onError) override;
  void connect(const SuccessCallback& onSuccess, const ErrorCallback& onError) override;
  // Passes the request to the layer below; the state changes when the close
  // comes back through onClose.
  void close(hx::ErrorID reason) override;
  // The layer's own state (CLOSED, ACCEPTING, CONNECTING, CONNECTED).
  State state() const override;
  // While handshaking, continues the handshake; then, once CONNECTED,
  // tells the layer above, which finds the bytes behind the handshake.
  void onReadable() override;
  // While the connection is being opened, ends it with the close's code
  // (sl_ConnectionClosed for NoError), the layer above is not told;
  // otherwise CLOSED and the layer above is told.
  void onClose(hx::ErrorID reason) override;
  // Drops the pending result callbacks (which hold the stack's top) unrun.
  void abandon() override;

  virtual bool isInitialized() const;
  virtual void startHandshake();
  virtual void continueHandshake() = 0;
  // NoError: CONNECTED and the success callback posted; otherwise CLOSED
  // and the error callback posted with the code.
  virtual void finishHandshake(hx::ErrorID result);

  void set(State state) { mState = state; }
  bool is(State state) const { return mState == state; }
  bool isHandshaking() const { return mHandshaking; }

  void setConnectEvents(const SuccessCallback& onSuccess, const ErrorCallback& onError);
  // Releases both callbacks on the worker, after the tasks posted before.
  void resetConnectEvents();
  void fireSingleSuccessEvent();
  void fireSingleErrorEvent(hx::ErrorID code);
  // The layer below has connected or accepted: starts the handshake and
  // handles what is buffered already.
  void onAcceptConnect();
  // No layer reads lines this way: always false, nothing changed.
  bool waitLine(std::string* line, const std::string& expected);
  // The bytes of `text`, without a terminator.
  static hx::mem::MemoryAtomList pack(const std::string& text);
  static void holdReferencedObjectsAlive(const SuccessCallback& onSuccess, const ErrorCallback& onError);

protected:
  HandshakeLayerBase();
  // A protocol failure: closes with `code` and stops the handshake from
  // looking at further bytes, so nothing that arrives before the close
  // comes back can change the outcome or draw another message.
  void abortHandshake(hx::ErrorID code);
  bool isAborting() const { return mAborting; }

private:
  void open(State opening, const SuccessCallback& onSuccess, const ErrorCallback& onError);

  SuccessCallback mOnSuccess;
  ErrorCallback mOnError;
  bool mHandshaking = false;
  State mState = CLOSED;
  bool mAborting = false;
};

}  // namespace sl
