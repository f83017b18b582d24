#include "NrvTunnelPostSocket.h"

#include "Log.h"
#include "NrvTunnelPostBackend.h"

#include <boost/make_shared.hpp>

#include <ostream>
#include <utility>

namespace tx {

NrvTunnelPostSocket::NrvTunnelPostSocket(NrvTunnelPostBackend& backend, std::uint32_t nrvid)
    : callable_(backend.context()), backend_(backend), nrvid_(nrvid), ival_(backend.minimalPollInterval())
{
  timeNextRequest();
}

NrvTunnelPostSocket::~NrvTunnelPostSocket()
{
  if (timer_)
    timer_->cancel();
  if (heldLookTimer_)
    heldLookTimer_->cancel();
  // The sink refers to this socket; the answer may be held for good.
  if (transferId_ != 0)
    backend_.httpContext().abandonTransfer(transferId_);
  backend_.removeBuffered(heldBytes());
}

bool NrvTunnelPostSocket::mayPollForData() const
{
  // What the last read took counts in the total only: a reader that took
  // it all has made room in this socket, but until it asks again the
  // bytes are still in this process.
  return rxBuffer_.empty() || (rxBuffer_.size() < backend_.maxBufferedBytes() &&
                               backend_.bufferedBytes() < backend_.maxTotalBufferedBytes());
}

void NrvTunnelPostSocket::timeNextRequest()
{
  waitFor(ival_);
}

void NrvTunnelPostSocket::waitFor(int delayMs)
{
  if (timer_)
    timer_->cancel();
  nextRequestTime_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
  timer_ = backend_.context().postTimed(checkCall(callable_, [this]() { onTimerHit(); }), delayMs);
  state_ = Waiting;
}

void NrvTunnelPostSocket::onTimerHit()
{
  timer_.reset();
  doNextRequest();
}

void NrvTunnelPostSocket::overrideNextRequest()
{
  if (state_ != Waiting)
    return;
  TX_LOG(Debug, "Overriding timeout");
  timer_->cancel();
  timer_.reset();
  doNextRequest();
}

void NrvTunnelPostSocket::doNextRequest()
{
  const bool hasData = txData_ && !txData_->empty();
  if (!tbc_ && !hasData && !mayPollForData()) {
    // Each answer may bring more, and nobody reads what came: wait again
    // without a request. A read that takes the buffer cuts the wait short,
    // and so does data to send (a close does anyway); the long wait only
    // looks again whether other sockets have given their share back.
    if (!stalled_)
      TX_LOG(Debug, "Receive buffer full, polling paused, buffered:", rxBuffer_.size());
    stalled_ = true;
    waitFor(backend_.maximalPollInterval());
    return;
  }
  stalled_ = false;
  TX_LOG(Debug, "Doing next Request");
  HttpContext& http = backend_.httpContext();
  HttpContext::Request request;
  if (!tbc_ || hasData) {
    NrvTunnelPostBackend::formatTransferRequest(&request, backend_.tunnelServer(), nrvid_);
    if (hasData) {
      request.body->insert(request.body->end(), txData_->begin(), txData_->end());
      sentBytes_ = static_cast<int>(txData_->size());
      sentData_ = true;
      txData_.reset();
    } else {
      sentBytes_ = 0;
      sentData_ = false;
    }
    request.bodySink = [this](const char* data, std::size_t size) { return takeAnswerPiece(data, size); };
    answerBytes_ = 0;
    answerHeld_ = false;
    state_ = Transferring;
    transferId_ = http.request(
        request, checkCall(callable_, [this](const HttpContext::Response& r) { onHttpTransferResponse(r); }));
  } else {
    NrvTunnelPostBackend::formatCloseRequest(&request, backend_.tunnelServer(), nrvid_);
    http.request(request, checkCall(callable_, [this](const HttpContext::Response& r) { onHttpCloseResponse(r); }));
    state_ = Closing;
  }
}

bool NrvTunnelPostSocket::takeAnswerPiece(const char* data, std::size_t size)
{
  if (sentBytes_ > 0) {
    // A 200 answer has begun: the gateway took the data. The write is
    // answered now, not when the answer ends, which a reader that does not
    // read may hold off for good; the answer's end acknowledges nothing more.
    ackedBytes_ = sentBytes_;
    sentBytes_ = 0;
    deliverWriteAndClose();
  }
  if (tbc_)
    return true;  // after a close nobody reads
  if (!mayPollForData()) {
    if (!answerHeld_)
      TX_LOG(Debug, "Receive buffer full, answer held, buffered:", rxBuffer_.size());
    answerHeld_ = true;
    // Held by the total, not by its own bound: the room that other sockets
    // give back is looked for later, as for a paused poll.
    if (rxBuffer_.size() < backend_.maxBufferedBytes() && !heldLookTimer_) {
      heldLookTimer_ = backend_.context().postTimed(checkCall(callable_, [this]() { onHeldAnswerLook(); }),
                                                    backend_.maximalPollInterval());
    }
    return false;
  }
  rxBuffer_.insert(rxBuffer_.end(), data, data + size);
  backend_.addBuffered(size);
  answerBytes_ += size;
  if (readCallback_)
    deliverRead();
  return true;
}

void NrvTunnelPostSocket::resumeAnswer()
{
  if (!answerHeld_ || !mayPollForData())
    return;
  answerHeld_ = false;
  if (heldLookTimer_) {
    heldLookTimer_->cancel();
    heldLookTimer_.reset();
  }
  // The sink may hold it again from inside this call.
  backend_.httpContext().resumeTransfer(transferId_);
}

void NrvTunnelPostSocket::onHeldAnswerLook()
{
  heldLookTimer_.reset();
  if (!answerHeld_)
    return;
  if (mayPollForData())
    resumeAnswer();
  else if (rxBuffer_.size() < backend_.maxBufferedBytes())
    heldLookTimer_ = backend_.context().postTimed(checkCall(callable_, [this]() { onHeldAnswerLook(); }),
                                                  backend_.maximalPollInterval());
}

void NrvTunnelPostSocket::endTransfer()
{
  transferId_ = 0;
  answerHeld_ = false;
  if (heldLookTimer_) {
    heldLookTimer_->cancel();
    heldLookTimer_.reset();
  }
}

void NrvTunnelPostSocket::onHttpTransferResponse(const HttpContext::Response& response)
{
  endTransfer();
  const ByteArray& body = *response.body;
  if (response.error.error != error::NoError) {
    lastError_ = response.error.prepend(error::GatewayRequestFailed, "Could not connect for transfer.cgi");
  } else if (response.responseCode == 200) {
    const bool atMaximalInterval = ival_ >= backend_.maximalPollInterval();
    // The body came through the sink.
    ackedBytes_ = sentBytes_;
    adjustPollInterval(sentData_ || answerBytes_ > 0);
    TX_LOG(Debug, "rx/tx", answerBytes_, sentBytes_, "interval:", ival_);
    timeNextRequest();
    handleOpenCallbacks();
    if (eof_ && !tbc_)
      lingerAfterEof(answerBytes_ == 0, atMaximalInterval);
    return;
  } else if (response.responseCode == 500 && body.size() == 5 && std::string(body.begin(), body.end()) == "close") {
    TX_LOG(Info, "Tunnelserver closed the connection");
    state_ = Closed;
    lastError_ = ErrorMessage(error::SocketClosed, "Tunnel closed connection");
    ackedBytes_ = sentBytes_;
    handleOpenCallbacks();
    return;
  } else if (response.responseCode == 500) {
    lastError_ = ErrorMessage(error::BadTunnelResponse, "Tunnel sent wired 500 result");
  } else {
    lastError_ = response.error.prepend(error::GatewayRequestFailed,
                                        "Tunnel sent != 200" + std::to_string(response.responseCode));
  }
  state_ = Failed;
  ackedBytes_ = 0;
  handleOpenCallbacks();
}

void NrvTunnelPostSocket::onHttpCloseResponse(const HttpContext::Response& response)
{
  if (response.error.error != error::NoError) {
    TX_LOG(Notice, "Could not connect tunnel for close");
    lastError_ = response.error.prepend(error::GatewayRequestFailed, "Error closing, could not connect close.cgi");
  }
  TX_LOG(Debug, "Connection closed");
  state_ = Closed;
  // Answered also when the request failed: the tunnel is over either way.
  if (closeCallback_) {
    backend_.context().post([callback = std::move(closeCallback_)]() { callback(ErrorMessage()); });
    closeCallback_.clear();
  }
  handleOpenCallbacks();
}

void NrvTunnelPostSocket::adjustPollInterval(bool activity)
{
  const int minimal = backend_.minimalPollInterval();
  const int maximal = backend_.maximalPollInterval();
  if (activity) {
    const float quarter = static_cast<float>(ival_) / 4.0f;
    ival_ = static_cast<float>(minimal) > quarter ? minimal : static_cast<int>(quarter);
  } else {
    ival_ = ival_ > maximal / 2 ? maximal : ival_ * 2;
  }
}

void NrvTunnelPostSocket::lingerAfterEof(bool emptyAnswer, bool atMaximalInterval)
{
  const auto now = std::chrono::steady_clock::now();
  if (!emptyAnswer) {
    lingerPolls_ = 0;
    quietSince_ = now;
  } else if (atMaximalInterval) {
    ++lingerPolls_;
  }
  // A few short polls are soon over; the destination's stream may stall
  // for longer than that and still bring the rest of its answer.
  if (lingerPolls_ < cHalfCloseLingerPolls ||
      now - quietSince_ < std::chrono::milliseconds(backend_.halfCloseQuietTime()))
    return;
  // The gateway has long had nothing more; only now may the close drop
  // what it holds.
  TX_LOG(Debug, "Nothing more came after the end of the stream, closing");
  close(CloseCallback());
}

void NrvTunnelPostSocket::handleOpenCallbacks()
{
  deliverRead();
  deliverWriteAndClose();
}

void NrvTunnelPostSocket::deliverRead()
{
  Context& context = backend_.context();
  if (readCallback_ && !rxBuffer_.empty()) {
    auto data = boost::make_shared<ByteArray>();
    if (readSize_ < 0 || static_cast<std::size_t>(readSize_) > rxBuffer_.size()) {
      data->swap(rxBuffer_);
    } else {
      data->assign(rxBuffer_.begin(), rxBuffer_.begin() + readSize_);
      rxBuffer_.l_truncate(static_cast<unsigned>(readSize_));
    }
    // Still ours until the reader comes back for more: the forwarder
    // reads again only once it has written these on.
    handedBytes_ += data->size();
    TX_LOG(Debug, "Notifying the user about read, bytes:", data->size());
    context.post([callback = std::move(readCallback_), data]() { callback(ErrorMessage(), data); });
    readCallback_.clear();
  } else if (readCallback_ && state_ == Closed) {
    TX_LOG(Debug, "Notifying the user about closed state");
    context.post([callback = std::move(readCallback_)]() {
      callback(ErrorMessage(error::SocketClosed, "Socket closed"), ByteArrayPtr());
    });
    readCallback_.clear();
  } else if (readCallback_ && state_ == Failed) {
    TX_LOG(Debug, "Notifying the user about internal error");
    context.post([callback = std::move(readCallback_), e = lastError_]() { callback(e, ByteArrayPtr()); });
    readCallback_.clear();
  }
}

void NrvTunnelPostSocket::deliverWriteAndClose()
{
  Context& context = backend_.context();

  if (writeCallback_ && ackedBytes_ >= 1) {
    context.post([callback = std::move(writeCallback_), n = ackedBytes_]() {
      callback(ErrorMessage(), static_cast<unsigned long>(n));
    });
    writeCallback_.clear();
  } else if (writeCallback_ && state_ == Failed) {
    context.post([callback = std::move(writeCallback_), e = lastError_, n = ackedBytes_]() {
      callback(e, static_cast<unsigned long>(n));
    });
    writeCallback_.clear();
  } else if (writeCallback_ && state_ == Closed) {
    context.post([callback = std::move(writeCallback_), n = ackedBytes_]() {
      callback(ErrorMessage(error::SocketClosed), static_cast<unsigned long>(n));
    });
    writeCallback_.clear();
  }

  // Once the tunnel has ended, a close still waiting (requested before the
  // gateway's close answer or a failure, or just answered by the close
  // request) is answered; no request will come to answer it otherwise.
  if (closeCallback_ && ended()) {
    context.post([callback = std::move(closeCallback_)]() { callback(ErrorMessage()); });
    closeCallback_.clear();
  }
}

void NrvTunnelPostSocket::read(int maxBytes, const ReadCallback& callback)
{
  // The reader is done with what the last read gave it.
  backend_.removeBuffered(handedBytes_);
  handedBytes_ = 0;
  readSize_ = maxBytes;
  readCallback_ = callback;
  TX_LOG(Debug, "Pending data during read", rxBuffer_.size());
  // What is buffered goes at once: waiting for the next answer would only
  // pile more on top of it.
  if (!rxBuffer_.empty() || ended())
    deliverRead();
  resumeAnswer();
  if (stalled_ && mayPollForData())
    overrideNextRequest();
}

void NrvTunnelPostSocket::write(const ByteArrayPtr& bytes, const WriteCallback& callback)
{
  Context& context = backend_.context();
  if (lastError_.error != error::NoError) {
    context.post([callback, e = lastError_]() { callback(e, 0); });
    return;
  }
  if (state_ == Closed) {
    context.post([callback]() { callback(ErrorMessage(error::SocketClosed, "Socket is closed"), 0); });
    return;
  }
  if (!bytes || bytes->empty()) {
    context.post([callback]() { callback(ErrorMessage(), 0); });
    return;
  }
  txData_ = bytes;
  writeCallback_ = callback;
  if (state_ == Waiting) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextRequestTime_ -
                                                                            std::chrono::steady_clock::now());
    if (left.count() > backend_.fastSendInterval())
      overrideNextRequest();
  }
}

void NrvTunnelPostSocket::writeEof()
{
  // The gateway knows no half-close, and its close drops what it still
  // holds for us. So the tunnel stays open for the answer: polling goes on
  // until the gateway ends the tunnel, the forwarder closes the socket, or
  // cHalfCloseLingerPolls polls at the maximal interval brought nothing and
  // the destination has been quiet for the backend's half-close quiet time.
  eof_ = true;
  lingerPolls_ = 0;
  quietSince_ = std::chrono::steady_clock::now();
  TX_LOG(Info, "NRV Tunnel does not support half-open connections, will close now");
}

void NrvTunnelPostSocket::close(const CloseCallback& callback)
{
  if (ended()) {
    // After a failure no request will follow, so the close is answered now,
    // as after an orderly end.
    if (callback)
      backend_.context().post([callback]() { callback(ErrorMessage()); });
    return;
  }
  tbc_ = true;
  closeCallback_ = callback;
  if (state_ == Waiting) {
    overrideNextRequest();
  } else if (answerHeld_) {
    // Nobody reads now, and the held rest of the answer would keep the
    // close waiting: it is dropped where it is (its data was acknowledged
    // when it began), and what is left to send, then the close, follow.
    backend_.httpContext().abandonTransfer(transferId_);
    endTransfer();
    state_ = Waiting;
    doNextRequest();
  }
}

void NrvTunnelPostSocket::dumpDebug(std::ostream& os) const
{
  os << "nrvpost (state=" << state_ << " bufsize rx=" << rxBuffer_.size() << " tx=" << (txData_ ? txData_->size() : 0)
     << " eof=" << (eof_ ? 1 : 0) << " tbc=" << (tbc_ ? 1 : 0) << " ival=" << ival_ << " nrvid=" << nrvid_ << ")";
}

}  // namespace tx
