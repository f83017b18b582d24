#include "transport/SourceSinkChannelFactory.h"

#include "delegate/bind_w_args.h"
#include "threading/Post.h"
#include "transport/Channels/SessionTokenCheckLayer.h"
#include "transport/Channels/Socks5ClientLayer.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"
#include "transport/Channels/TcpIpLayer.h"
#include "transport/TcpIpConnector.h"
#include "transport/TcpIpListener.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/throw_exception.hpp>

namespace sl {
namespace {

using Layer = SmartPtr<TransportLayer>;

SourceSink2TransportLayerAdapter* compressingAdapter()
{
  return SourceSink2TransportLayerAdapter::create_wCompression(CB_TRANSPORT_CHANNEL,
                                                               SourceSinkChannelFactory::cCompressionLevel,
                                                               SourceSink2TransportLayerAdapter::PROTOCOL_VERSION_1);
}

}  // namespace

SourceSinkChannelFactory::SourceSinkChannelFactory() = default;

SourceSinkChannelFactory::~SourceSinkChannelFactory()
{
  // The continuations call into this class on the network thread.
  stopNetwork();
  disconnect_all();
}

void SourceSinkChannelFactory::connect(const Url& url, const StackBuilder& builder,
                                       const ConnectedCallback& onConnected, const ErrorCallback& onError)
{
  tryCreateTcpIpConnector();
  connector()->connect(
      url,
      [this, builder, onConnected, onError](TcpSocket* socket) {
        onSocketConnected(socket, builder, onConnected, onError);
      },
      onError);
}

void SourceSinkChannelFactory::onSocketConnected(TcpSocket* socket, const StackBuilder& builder,
                                                 const ConnectedCallback& onConnected, const ErrorCallback& onError)
{
  const Adapter adapter = buildStack(socket, builder);
  if (!adapter) return;
  // Until the stack reports, the pending success callback alone holds it.
  adapter->connect([adapter, onConnected] { onConnected(adapter); }, onError);
}

void SourceSinkChannelFactory::listen(const Url& url, const StackBuilder& builder,
                                      const ConnectedCallback& onAccepted, const ListeningCallback& onListening,
                                      const ErrorCallback& onError)
{
  createTcpIpListener();
  const SmartPtr<hx::threading::ThreadInfo> home = getThreadInfo();
  TransportEndpointFactoryBase::listen(
      url, [this, builder, onAccepted](TcpSocket* socket) { onSocketAccepted(socket, builder, onAccepted); },
      onListening,
      [this, home, onError](hx::ErrorID reason) {
        hx::threading::post2thread(
            home, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                      static_cast<TransportEndpointFactoryBase*>(this),
                      &TransportEndpointFactoryBase::onStopTcpIpListener, reason, onError, home, nullptr)));
      });
}

void SourceSinkChannelFactory::onSocketAccepted(TcpSocket* socket, const StackBuilder& builder,
                                                const ConnectedCallback& onAccepted)
{
  const Adapter adapter = buildStack(socket, builder);
  if (!adapter) return;
  adapter->accept([adapter, onAccepted] { onAccepted(adapter); }, ErrorCallback());
}

SourceSinkChannelFactory::Adapter SourceSinkChannelFactory::buildStack(TcpSocket* socket, const StackBuilder& builder)
{
  if (isStopping()) {
    delete socket;
    return Adapter();
  }
  if (builder.empty()) {
    delete socket;
    boost::throw_exception(boost::bad_function_call());
  }
  Adapter adapter;
  builder(&adapter, socket);
  if (adapter) trackStack(adapter->layer());
  return adapter;
}

void SourceSinkChannelFactory::createTcpIpStack(Adapter* adapter, TcpSocket* socket)
{
  *adapter = compressingAdapter();
  (*adapter)->append(Layer(new TcpIpLayer(socket)));
}

void SourceSinkChannelFactory::createTcpIpStackwoCompression(Adapter* adapter, TcpSocket* socket)
{
  *adapter = SourceSink2TransportLayerAdapter::create_woCompression(CB_TRANSPORT_CHANNEL,
                                                                     SourceSink2TransportLayerAdapter::PROTOCOL_VERSION_0);
  (*adapter)->append(Layer(new TcpIpLayer(socket)));
}

void SourceSinkChannelFactory::createTcpIpStackWithSessionToken(Adapter* adapter, TcpSocket* socket,
                                                                const std::string& token)
{
  *adapter = compressingAdapter();
  (*adapter)->append(Layer(SessionTokenCheckLayer::create(token)));
  (*adapter)->append(Layer(new TcpIpLayer(socket)));
}

void SourceSinkChannelFactory::createTcpIpStackOverSocks5(Adapter* adapter, TcpSocket* socket, const Url& target,
                                                          const std::string& user, const std::string& password)
{
  *adapter = compressingAdapter();
  (*adapter)->append(Layer(Socks5ClientLayer::create(target, user, password)));
  (*adapter)->append(Layer(new TcpIpLayer(socket)));
}

void SourceSinkChannelFactory::createTcpIpStackOverSocks5WithSessionToken(Adapter* adapter, TcpSocket* socket,
                                                                          const Url& target, const std::string& user,
                                                                          const std::string& password,
                                                                          const std::string& token)
{
  *adapter = compressingAdapter();
  (*adapter)->append(Layer(SessionTokenCheckLayer::create(token)));
  (*adapter)->append(Layer(Socks5ClientLayer::create(target, user, password)));
  (*adapter)->append(Layer(new TcpIpLayer(socket)));
}

}  // namespace sl
