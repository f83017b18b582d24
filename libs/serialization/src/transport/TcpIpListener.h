#pragma once
// sl::TcpIpListener: listens on the address of a URL for an endpoint
// factory and hands over every accepted connection.
//
// Thread rule: `listen` runs on the calling thread, which must have a call
// queue (an hx::threading::ThreadObj): the listening callback and the
// retries on other ports are queued there. Accepts complete on the network
// thread, and the accept and error callbacks are queued there. `close` may
// be called on any thread; it acts on the network thread.
//
// Bad input: a server text that is not a dotted IPv4 address, and failures
// to open the acceptor or set its option, throw boost::system::system_error
// to the caller of `listen`. A port that cannot be bound or listened on
// leads to a retry on a random port from 1024 to 65534; after
// cMaxListenAttempts attempts the error callback gets sl_AddrInUse. An
// accept that fails for want of descriptors or buffers (EMFILE, ENFILE,
// ENOBUFS, ENOMEM) ends nothing: the listener keeps its socket, asks its
// shed callback to free a descriptor and accepts again after
// cShedRetryMs when that closed something, else after cExhaustedRetryMs,
// for as long as the shortage lasts (a warning at most every
// cExhaustedWarnMs). Any other accept failure (also the one caused by
// close) is reported once as sl_ConnectionClosed and ends accepting.
#include "AliveCheck.h"
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "transport/AsioForward.h"

#include <boost/function.hpp>

namespace boost::system {
class error_code;
}

#include <cstdint>
#include <memory>

namespace sl {

class Url;

class TcpIpListener : public hx::delegate::CallBack {
public:
  enum State : std::int32_t {
    IDLE = 1,
    RUNNING = 2,
  };
  // Bind attempts of one listen, the requested port included: far more than
  // a loopback address ever needs, few enough to end soon for an address
  // the machine does not have.
  static constexpr int cMaxListenAttempts = 300;
  // Pauses before the next accept while descriptors are short: short when
  // one was just freed (its close is still on its way), longer otherwise;
  // either way no busy loop on a listening socket that stays readable.
  static constexpr unsigned cShedRetryMs = 10;
  static constexpr unsigned cExhaustedRetryMs = 100;
  static constexpr unsigned cExhaustedWarnMs = 10000;

  using AcceptCallback = boost::function<void(TcpSocket*)>;
  using ListeningCallback = boost::function<void(const Url&)>;
  using ErrorCallback = boost::function<void(hx::ErrorID)>;
  // Asked on the network thread when an accept ran out of descriptors: true
  // when it closed a connection of its own to free one.
  using ShedCallback = boost::function<bool()>;

  explicit TcpIpListener(boost::asio::io_context& ioService);
  // Closes the acceptor, cuts pending retries and ends the liveness token:
  // no callback of this listener runs afterwards.
  ~TcpIpListener() override;

  // Binds (without address reuse), listens with a backlog of 5 and starts
  // accepting; the listening callback gets the URL with the port actually
  // bound (also for port 0).
  void listen(const Url& url, const AcceptCallback& onAccept, const ListeningCallback& onListening,
              const ErrorCallback& onError);
  // One asynchronous accept.
  void awaitNextClient(const AcceptCallback& onAccept, const ErrorCallback& onError);
  // A copy of `url` with a random port from 1024 to 65534.
  Url pickAnotherPortByRandom(const Url& url);
  TcpSocket* createSocket();
  // Closes the acceptor while RUNNING; the pending accept then reports.
  void close();
  // Set before listen; none by default.
  void setShedCallback(const ShedCallback& shed) { mShed = shed; }

  State state() const { return mState; }
  void setState(State state) { mState = state; }

private:
  void listenAttempt(const Url& url, const AcceptCallback& onAccept, const ListeningCallback& onListening,
                     const ErrorCallback& onError, int attempt);
  void onAccept(const boost::system::error_code& error, TcpSocket* socket, const AcceptCallback& onAccept,
                const ErrorCallback& onError);
  // Out of descriptors: frees one if the shed callback can, then accepts
  // again after a pause.
  void pauseAccepting(const boost::system::error_code& error, const AcceptCallback& onAccept,
                      const ErrorCallback& onError);
  void closeAcceptor();
  // Queued reports are bound to the listener: once it is deleted (its
  // factory's owner may delete it, or the factory go) they do nothing.
  void deliverListening(const ListeningCallback& onListening, const Url& bound);
  void deliverError(const ErrorCallback& onError, hx::ErrorID reason);

  boost::asio::io_context& mIoService;
  std::shared_ptr<TcpAcceptor> mAcceptor;
  // The pause's timer, made with the first pause.
  struct Pause;
  std::unique_ptr<Pause> mPause;
  ShedCallback mShed;
  std::uint64_t mLastShortageWarning = 0;
  bool mWarnedOnce = false;
  State mState = IDLE;
  hx::AliveCheck mAliveCheck;
};

}  // namespace sl
