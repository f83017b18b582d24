#include "transport/JSON_EndpointFactory.h"

#include "delegate/FunctorBox.h"
#include "delegate/bind_w_args.h"
#include "threading/Post.h"
#include "transport/Channels/JSON2TransportLayerAdapter.h"
#include "transport/Channels/SessionTokenCheckLayer.h"
#include "transport/Channels/Socks5ClientLayer.h"
#include "transport/Channels/TcpIpLayer.h"
#include "transport/OpeningStacks.h"
#include "transport/TcpIpConnector.h"
#include "transport/TcpIpListener.h"

#include <boost/asio/ip/tcp.hpp>

namespace sl {

JSON_EndpointFactory::JSON_EndpointFactory() = default;

JSON_EndpointFactory::~JSON_EndpointFactory()
{
  // The continuations of connect and listen call into this class on the
  // network thread: it must be joined before this part of the object goes.
  // The stacks still held as opening go after it, abandoned already.
  stopNetwork();
  disconnect_all();
}

void JSON_EndpointFactory::connect(const Url& url, const StackBuilder& builder,
                                   const EstablishedCallback& onEstablished, const ErrorCallback& onError)
{
  tryCreateTcpIpConnector();
  // The continuations run on the network thread, which the destructor joins
  // first; a stopping factory drops the socket.
  connector()->connect(
      url,
      [this, builder, onEstablished, onError](TcpSocket* socket) {
        onSocketConnected(socket, builder, onEstablished, onError);
      },
      onError);
}

void JSON_EndpointFactory::onSocketConnected(TcpSocket* socket, const StackBuilder& builder,
                                             const EstablishedCallback& onEstablished, const ErrorCallback& onError)
{
  const Adapter adapter = buildStack(socket, builder);
  if (!adapter) return;
  // Until the stack reports, the pending success callback alone holds it.
  adapter->connect([adapter, onEstablished] { onEstablished(adapter); }, onError);
}

void JSON_EndpointFactory::listen(const Url& url, const StackBuilder& builder,
                                  const EstablishedCallback& onEstablished, const ListeningCallback& onListening,
                                  const ErrorCallback& onError, const OpeningBounds& bounds)
{
  createTcpIpListener();
  if (mOpening) {
    // The bounds of an earlier listener: its stacks are let go where they
    // live.
    const std::shared_ptr<OpeningStacks> earlier = std::move(mOpening);
    post2AsioContext(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap([earlier] { earlier->clear(); })));
  }
  if (bounds.maxOpening > 0) {
    mOpening = std::make_shared<OpeningStacks>(ioService(), bounds.maxOpening, bounds.timeOutMs);
    listener()->setShedCallback([opening = std::weak_ptr<OpeningStacks>(mOpening)] {
      const std::shared_ptr<OpeningStacks> stacks = opening.lock();
      return stacks && stacks->closeOldest();
    });
  }
  const SmartPtr<hx::threading::ThreadInfo> home = getThreadInfo();
  // The accept callback holds the stacks weakly: a copy of it can outlive
  // the factory (a listen retry queued on the calling thread is only
  // dropped there later), and the stacks' timer must go with the factory,
  // before its network context.
  TransportEndpointFactoryBase::listen(
      url,
      [this, builder, onEstablished, opening = std::weak_ptr<OpeningStacks>(mOpening)](TcpSocket* socket) {
        onSocketAccepted(socket, builder, onEstablished, opening.lock());
      },
      onListening,
      [this, home, onError](hx::ErrorID reason) {
        // Delivered on the factory's own thread; dropped once it is gone.
        hx::threading::post2thread(
            home, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                      static_cast<TransportEndpointFactoryBase*>(this), &TransportEndpointFactoryBase::onStopTcpIpListener,
                      reason, onError, home, nullptr)));
      });
}

void JSON_EndpointFactory::onSocketAccepted(TcpSocket* socket, const StackBuilder& builder,
                                            const EstablishedCallback& onEstablished,
                                            const std::shared_ptr<OpeningStacks>& opening)
{
  const Adapter adapter = buildStack(socket, builder);
  if (!adapter) return;
  if (!opening) {
    adapter->accept([adapter, onEstablished] { onEstablished(adapter); }, ErrorCallback());
    return;
  }
  opening->add(SmartPtr<TransportLayer>(adapter.get()));
  const std::weak_ptr<OpeningStacks> held = opening;
  const TransportLayer* top = adapter.get();
  adapter->accept(
      [adapter, onEstablished, held] {
        if (const std::shared_ptr<OpeningStacks> stacks = held.lock()) stacks->remove(adapter.get());
        onEstablished(adapter);
      },
      [held, top](hx::ErrorID) {
        if (const std::shared_ptr<OpeningStacks> stacks = held.lock()) stacks->remove(top);
      });
}

JSON_EndpointFactory::Adapter JSON_EndpointFactory::buildStack(TcpSocket* socket, const StackBuilder& builder)
{
  if (isStopping()) {
    delete socket;
    return Adapter();
  }
  Adapter adapter;
  builder(&adapter, socket);
  trackStack(adapter.get());
  return adapter;
}

void JSON_EndpointFactory::createTcpIpStack(Adapter* adapter, TcpSocket* socket)
{
  *adapter = JSON2TransportLayerAdapter::create();
  (*adapter)->append(SmartPtr<TransportLayer>(new TcpIpLayer(socket)));
}

void JSON_EndpointFactory::createTcpIpStackOverSocks5(Adapter* adapter, TcpSocket* socket, const Url& target,
                                                      const std::string& user, const std::string& password)
{
  *adapter = JSON2TransportLayerAdapter::create();
  (*adapter)->append(SmartPtr<TransportLayer>(Socks5ClientLayer::create(target, user, password)));
  (*adapter)->append(SmartPtr<TransportLayer>(new TcpIpLayer(socket)));
}

void JSON_EndpointFactory::createTcpIpStackWithSessionToken(Adapter* adapter, TcpSocket* socket,
                                                            const std::string& token)
{
  *adapter = JSON2TransportLayerAdapter::create();
  (*adapter)->append(SmartPtr<TransportLayer>(SessionTokenCheckLayer::create(token)));
  (*adapter)->append(SmartPtr<TransportLayer>(new TcpIpLayer(socket)));
}

void JSON_EndpointFactory::createTcpIpStackOverSocks5WithSessionToken(Adapter* adapter, TcpSocket* socket,
                                                                      const Url& target, const std::string& user,
                                                                      const std::string& password,
                                                                      const std::string& token)
{
  *adapter = JSON2TransportLayerAdapter::create();
  (*adapter)->append(SmartPtr<TransportLayer>(SessionTokenCheckLayer::create(token)));
  (*adapter)->append(SmartPtr<TransportLayer>(Socks5ClientLayer::create(target, user, password)));
  (*adapter)->append(SmartPtr<TransportLayer>(new TcpIpLayer(socket)));
}

}  // namespace sl
