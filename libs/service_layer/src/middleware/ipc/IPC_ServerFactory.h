#pragma once
// service::IPC_ServerFactory: the listening side of the IPC. Asked for
// channels, it listens on the requested loopback URL; every accepted
// connection that offers this factory's session token becomes a channel of
// the endpoint, any other is closed before a single text passes it. The
// token is 128 bits of the operating system's random source as 32 lowercase
// hex digits, made once per factory; it is never logged.
//
// Any local process can connect, so a connection that has not shown the
// token is given little: at most cMaxWaitingForToken such connections at
// once (a new one closes the oldest), each closed cTokenWaitMs after it was
// accepted, and when the process runs out of descriptors the oldest of them
// is closed so that the listener can accept again. A process that holds
// connections without the token so never keeps a caller with it out, and
// the listener stays for the factory's life.
//
// The listener may end up on another port than the requested one (it tries
// random ports when that one cannot be bound), so the true address is the
// listening URL that arrives through onStartListen. One listener serves the
// factory's life: a later request (the endpoint asks again after its
// connection service went down and up) keeps it and hands the connections
// accepted from then on to the latest callbacks; only after the listener
// has failed does a request listen anew. Observers of the change
// signal learn that a listening attempt began (every operator() call) and
// that the listening URL changed.
//
// Thread rule as JSON_ChannelFactory; the thread needs a queue (the
// listener reports there). Change notifications reach observers on their
// own threads.
#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "middleware/common/JSON_ChannelFactory.h"
#include "transport/Url.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace sl {
class JSON_EndpointFactory;
}

namespace service {

class IPC_ServerFactory : public middleware::JSON_ChannelFactory,
                          public hx::delegate::Observable,
                          public hx::delegate::CallBack {
public:
  // Digits of the session token.
  static constexpr std::size_t cTokenLength = 32;
  // An honest peer sends its token line as soon as it is connected; a few
  // dozen of them connecting at once is already far more than the
  // program's processes ever do.
  static constexpr std::size_t cMaxWaitingForToken = 32;
  static constexpr unsigned cTokenWaitMs = 5000;

  explicit IPC_ServerFactory(const sl::Url& requested);
  // Drops its signal connections first, then the endpoint factory (which
  // joins its network thread), then the URLs.
  ~IPC_ServerFactory() override;

  void operator()(const OnChannel& onChannel, const OnError& onError) override;
  unsigned int connectAttempts() const override { return mAttempts; }
  bool listens() const override { return true; }
  // Stores the URL; notifies when it differs from the one stored before.
  void onStartListen(const sl::Url& url);

  const sl::Url& requestedUrl() const { return mRequested; }
  // Empty until the listener has reported.
  const sl::Url& listeningUrl() const { return mListening; }
  const std::string& token() const { return mToken; }

  // A new token from the operating system's random source.
  static std::string makeToken();

private:
  // The callbacks of the latest request, read on the network thread.
  struct Targets;

  void onListenerFailed(hx::ErrorID error);

  SmartPtr<sl::JSON_EndpointFactory> mEndpointFactory;
  sl::Url mRequested;
  sl::Url mListening;
  unsigned int mAttempts = 0;
  std::string mToken;
  boost::shared_ptr<Targets> mTargets;
  bool mListenerActive = false;
};

}  // namespace service
