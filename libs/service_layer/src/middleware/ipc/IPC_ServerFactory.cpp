#include "middleware/ipc/IPC_ServerFactory.h"

#include "transport/JSON_EndpointFactory.h"
#include "unix/SystemRandom.h"

#include <mutex>

namespace service {

struct IPC_ServerFactory::Targets {
  std::mutex mLock;
  OnChannel mOnChannel;
  OnError mOnError;

  void set(const OnChannel& onChannel, const OnError& onError)
  {
    std::lock_guard<std::mutex> hold(mLock);
    mOnChannel = onChannel;
    mOnError = onError;
  }
  OnChannel onChannel()
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mOnChannel;
  }
  OnError onError()
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mOnError;
  }
};

IPC_ServerFactory::IPC_ServerFactory(const sl::Url& requested)
  : mEndpointFactory(new sl::JSON_EndpointFactory),
    mRequested(requested),
    mToken(makeToken()),
    mTargets(new Targets)
{
}

IPC_ServerFactory::~IPC_ServerFactory()
{
  disconnect_all();
  mEndpointFactory.reset();
}

void IPC_ServerFactory::operator()(const OnChannel& onChannel, const OnError& onError)
{
  ++mAttempts;
  notifyChange();
  mTargets->set(onChannel, onError);
  if (mListenerActive) return;
  mListenerActive = true;
  const std::string token = mToken;
  const boost::shared_ptr<Targets> targets = mTargets;
  // The listener reports on this thread, and never once the endpoint
  // factory (and with it the listener) is gone, which happens in the
  // destructor.
  mEndpointFactory->listen(
      mRequested,
      [token](sl::JSON_EndpointFactory::Adapter* adapter, sl::TcpSocket* socket) {
        sl::JSON_EndpointFactory::createTcpIpStackWithSessionToken(adapter, socket, token);
      },
      [targets](const sl::JSON_EndpointFactory::Adapter& channel) {
        const OnChannel onChannel = targets->onChannel();
        if (onChannel) onChannel(channel);
      },
      [this](const sl::Url& url) { onStartListen(url); }, [this](hx::ErrorID error) { onListenerFailed(error); },
      sl::JSON_EndpointFactory::OpeningBounds(cMaxWaitingForToken, cTokenWaitMs));
}

void IPC_ServerFactory::onListenerFailed(hx::ErrorID error)
{
  mListenerActive = false;
  const OnError onError = mTargets->onError();
  if (onError) onError(error);
}

void IPC_ServerFactory::onStartListen(const sl::Url& url)
{
  const bool changed = !url.equals(mListening);
  mListening = url;
  if (changed) notifyChange();
}

std::string IPC_ServerFactory::makeToken()
{
  static const char cHex[] = "0123456789abcdef";
  unsigned char bytes[cTokenLength / 2];
  hx::platform::systemRandomBytes(bytes, sizeof(bytes));
  std::string token;
  token.reserve(cTokenLength);
  for (const unsigned char byte : bytes) {
    token.push_back(cHex[byte >> 4]);
    token.push_back(cHex[byte & 0x0f]);
  }
  return token;
}

}  // namespace service
