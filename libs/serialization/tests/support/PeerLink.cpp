#include "support/PeerLink.h"

#include "presentation/RPC_Server.h"
#include "support/RpcServerTesting.h"
#include "support/ThreadSupport.h"

namespace sl::testing {

PeerLink::PeerLink(RPC_Server& server) : mServer(server)
{
  mOwner.run([this] {
    mFactory = new SourceSinkChannelFactory;
    mHub = std::make_unique<UrpHub>(mServer);
  });
}

PeerLink::~PeerLink()
{
  mOwner.run([this] {
    if (mHub) mHub->exit();
    mHub.reset();
  });
  mOwner.run([this] {
    std::lock_guard<std::mutex> hold(mLock);
    mChannels.clear();
  });
  mOwner.run([this] { mFactory.reset(); });
}

void PeerLink::connect(const Url& url, const StackBuilder& builder)
{
  mFactory->connect(
      url, builder,
      [this](const Channel& c) {
        SmartPtr<SourceSinkConnector> joined(c.get());
        mOwner.thread().post(hx::testsupport::makeCall([this, joined] { mHub->add(joined); }));
        std::lock_guard<std::mutex> hold(mLock);
        mChannels.push_back(c);
      },
      [this](hx::ErrorID e) {
        std::lock_guard<std::mutex> hold(mLock);
        mErrors.push_back(e);
      });
}

PeerLink::Channel PeerLink::connectAndGrant(PeerProcess& peer, const Url& url, const StackBuilder& builder, unsigned ms)
{
  const std::size_t before = channels().size();
  connect(url, builder);
  if (!until(
          peer, [&] { return channels().size() > before; }, ms))
    return Channel();
  const Channel channel = channels()[before];
  const int side = channel->getId();
  if (!until(
          peer, [&] { return mServer.channelState(side) == CONNECTOR_GRANTED; }, ms))
    return Channel();
  return channel;
}

std::vector<PeerLink::Channel> PeerLink::channels() const
{
  std::lock_guard<std::mutex> hold(mLock);
  return mChannels;
}

std::vector<hx::ErrorID> PeerLink::errors() const
{
  std::lock_guard<std::mutex> hold(mLock);
  return mErrors;
}

bool PeerLink::until(PeerProcess& peer, const std::function<bool()>& done, unsigned ms)
{
  return eventually(
      [&] {
        peer.pump();
        return done();
      },
      ms);
}

Url loopbackUrl(unsigned port)
{
  return Url(std::string("127.0.0.1"), port);
}

}  // namespace sl::testing
