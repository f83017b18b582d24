#include "transport/Channels/TcpIpLayer.h"

#include "delegate/bind_w_args.h"
#include "log/FullLog.h"
#include "time/Clock.h"
#include "transport/TransportLayerContext.h"
#include "transport/private/unix/TcpQuickAck.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace sl {

TcpIpLayer::TcpIpLayer(TcpSocket*& socket) : mSocket(socket), mState(std::make_shared<std::atomic<State>>(CLOSED))
{
  // Answers and acknowledgements are small writes in a row: with Nagle and
  // the peer's delayed acknowledgement each exchange would wait ~40 ms.
  if (mSocket && mSocket->is_open()) {
    boost::system::error_code ignored;
    mSocket->set_option(boost::asio::ip::tcp::no_delay(true), ignored);
  }
}

TcpIpLayer::~TcpIpLayer()
{
  if (*mState != CLOSED) {
    HX_LOG(hx::LogError) << "destroy an OPEN TcpIpLayer ";
    tryCloseSocket();
  }
  disconnect_all();
  set(DESTROYED);
  mOutput.clear();
  mReceived = hx::mem::MemoryAtomList();
  mSocket.reset();
}

void TcpIpLayer::accept(const SuccessCallback& onSuccess, const ErrorCallback& onError) { start(onSuccess, onError); }

void TcpIpLayer::connect(const SuccessCallback& onSuccess, const ErrorCallback& onError) { start(onSuccess, onError); }

void TcpIpLayer::start(const SuccessCallback& onSuccess, const ErrorCallback&)
{
  set(CONNECTED);
  post2worker(onSuccess);
  readSome();
}

void TcpIpLayer::close(hx::ErrorID reason)
{
  mContext->postCall(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
      hx::delegate::bind_w_args(this, &TcpIpLayer::onClose, reason, mContext->workerThread(), nullptr)));
}

hx::ErrorID TcpIpLayer::read(unsigned int n, hx::mem::MemoryAtomList* out)
{
  if (mReceived.size() < n) return *mState == CONNECTED ? hx::sl_WrongState : hx::hx_CouldNotReadFile;
  mReceived.pop_front(*out, n);
  return hx::NoError;
}

hx::ErrorID TcpIpLayer::readAll(hx::mem::MemoryAtomList* out) { return read(mReceived.size(), out); }

void TcpIpLayer::write(const hx::mem::MemoryAtomList& data, const ErrorCallback& onWritten)
{
  // Built in place: a moved element would make and drop a list head of
  // its own, two pool round trips per package.
  mOutput.emplace_back(data, onWritten);
  mBytesScheduled += data.size();
  if (*mState == CONNECTED && !mWriteInProgress && !mHoldWrites && !mOutput.empty()) writeSome();
}

void TcpIpLayer::logProfile()
{
  const std::uint64_t now = hx::time::time_ms();
  const std::uint64_t delta = mBytesSent - mSentAtLastProfile;
  std::int64_t elapsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(now - mLastProfileTime));
  if (now - mLastProfileTime == 0) elapsed = 1;
  if (hx::FullLog::isLevelEnabled(hx::LogProfile)) {
    hx::FullLog(hx::LogProfile).stream() << "TcpIpLayer scheduled: " << mBytesScheduled << ", sent: " << mBytesSent
                                          << ", rd: " << mBytesRead << ", "
                                          << delta / static_cast<std::uint64_t>(elapsed) << "kByte/s";
  }
  mLastProfileTime = hx::time::time_ms();
  mSentAtLastProfile = mBytesSent;
}

State TcpIpLayer::state() const { return *mState; }

void TcpIpLayer::onReadable()
{
  if (*mState == CONNECTED && mUpper != nullptr) mUpper->onReadable();
}

void TcpIpLayer::onClose(hx::ErrorID reason)
{
  HX_LOG(hx::LogProfile) << "onClose - " << reason;
  if (*mState == CLOSED) {
    HX_LOG(hx::LogProfile) << "is already closed";
    return;
  }
  hx::merge(&mCloseReason, reason);
  tryCloseSocket();
  if (mReadInProgress) {
    set(CLOSING);
    return;
  }
  set(CLOSED);
  if (mUpper != nullptr) mUpper->onClose(mCloseReason);
}

void TcpIpLayer::abandon()
{
  tryCloseSocket();
  set(CLOSED);
  resetReadInProgress();
  resetWriteInProgress();
  mOutput.clear();
  mSocket.reset();
}

void TcpIpLayer::set(State state)
{
  *mState = state;
  HX_LOG(hx::LogProfile) << "set state to " << state;
}

bool TcpIpLayer::checkState(State expected, const ErrorCallback& onError)
{
  if (*mState == expected) return true;
  if (!onError.empty()) post2worker([onError] { onError(hx::sl_WrongState); });
  return false;
}

void TcpIpLayer::tryCloseSocket()
{
  if (!mSocket || !mSocket->is_open()) return;
  boost::system::error_code ignored;
  mSocket->cancel(ignored);
  mSocket->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  mSocket->close(ignored);
}

void TcpIpLayer::readSome()
{
  setReadInProgress();
  std::shared_ptr<std::atomic<State>> cell = mState;
  mSocket->async_read_some(boost::asio::buffer(mReadBuffer),
                           [this, cell](const boost::system::error_code& error, std::size_t n) {
                             invoke_handle_read(error, n, this, cell);
                           });
}

void TcpIpLayer::invoke_handle_read(const boost::system::error_code& error, std::size_t n, TcpIpLayer* layer,
                                    const std::shared_ptr<std::atomic<State>>& cell)
{
  if (*cell == CLOSED || *cell == DESTROYED) return;
  layer->handle_read(error, n);
}

void TcpIpLayer::handle_read(const boost::system::error_code& error, std::size_t n)
{
  resetReadInProgress();
  if (error) {
    onClose(hx::sl_ConnectionClosed);
    return;
  }
  if (n > 0) {
    mReceived.push_back(mReadBuffer.data(), static_cast<unsigned int>(n));
    mBytesRead += n;
  }
  // The layer above may release the whole stack while it reads; the state
  // cell tells whether this layer still exists afterwards.
  std::shared_ptr<std::atomic<State>> cell = mState;
  // What the layers above write while they read (a run of acknowledgements,
  // an answer) leaves in one send once they are done, not the first piece
  // at once and the rest behind it: the bytes are the same, the sends fewer.
  mHoldWrites = true;
  onReadable();
  if (*cell == DESTROYED) return;
  mHoldWrites = false;
  if (*cell == CONNECTED && !mWriteInProgress && !mOutput.empty()) writeSome();
  // Armed after the layers above had their turn: an answer they sent at
  // once carried the acknowledgement. Without one the kernel would hold it
  // up to 40 ms, and a peer with Nagle on (a SOCKS5 proxy relaying a reply
  // in two writes) holds its next bytes as long. (Whether a send of ours is
  // still pending tells nothing: its bytes may have left before these came.)
  if (n > 0 && *cell == CONNECTED) TcpQuickAck::arm(mSocket->native_handle());
  readSome();
}

void TcpIpLayer::writeSome()
{
  setWriteInProgress();
  unsigned int n = 0;
  for (const OutputElement& element : mOutput) {
    const unsigned int k = std::min(element.unsent(), cWriteChunkSize - n);
    hx::mem::MemoryAtomList::iterator from = element.next;
    from >> std::pair<void*, unsigned>(mWriteBuffer.data() + n, k);
    n += k;
    if (k < element.unsent() || n == cWriteChunkSize) break;
  }
  std::shared_ptr<std::atomic<State>> cell = mState;
  boost::asio::async_write(*mSocket, boost::asio::buffer(mWriteBuffer.data(), n),
                           [this, cell](const boost::system::error_code& error, std::size_t sent) {
                             invoke_handle_write(error, sent, this, cell);
                           });
}

void TcpIpLayer::invoke_handle_write(const boost::system::error_code& error, std::size_t n, TcpIpLayer* layer,
                                     const std::shared_ptr<std::atomic<State>>& cell)
{
  if (*cell == CLOSED || *cell == DESTROYED) return;
  layer->handle_write(error, n);
}

void TcpIpLayer::handle_write(const boost::system::error_code& error, std::size_t n)
{
  resetWriteInProgress();
  if (error) {
    onClose(hx::sl_ConnectionClosed);
    return;
  }
  // The sent bytes leave the queue before any callback runs: a callback
  // that writes again starts from what is really still unsent.
  // The callbacks of the elements that are through, in a list whose room
  // lives on between sends (a list of its own each time cost a heap block
  // per send); taken out of the layer, since a callback may release it.
  std::vector<ErrorCallback> done;
  done.swap(mDoneCallbacks);
  auto left = static_cast<unsigned int>(n);
  mBytesSent += n;
  while (!mOutput.empty()) {
    OutputElement& front = mOutput.front();
    const unsigned int k = std::min(front.unsent(), left);
    front.sent += k;
    front.next += k;
    left -= k;
    if (front.unsent() != 0) break;
    if (!front.onWritten.empty()) done.push_back(std::move(front.onWritten));
    mOutput.pop_front();
    if (left == 0 && !mOutput.empty() && mOutput.front().unsent() != 0) break;
  }
  std::shared_ptr<std::atomic<State>> cell = mState;
  for (const ErrorCallback& callback : done) {
    callback(hx::NoError);
    // The callback may have released the stack.
    if (*cell == DESTROYED) return;
  }
  done.clear();
  if (mDoneCallbacks.capacity() < done.capacity()) done.swap(mDoneCallbacks);
  if (!mOutput.empty() && !mWriteInProgress) writeSome();
}

}  // namespace sl
