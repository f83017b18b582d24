#pragma once
// sl::SourceSinkChannelFactory: makes binary channels. It connects a TCP
// socket to a URL, or listens on one, has the caller's stack builder put a
// stack with a binary channel adapter on top over every socket, opens that
// stack and hands the adapter to the caller, who then joins it to an RPC
// server (normally through a UrpHub). The five static builders are the
// stacks the system uses; bind their extra arguments before handing them in.
//
// Thread rule: connect may be called from any thread, listen on a thread
// with a queue. Builders, the adapters' opening and the on-connected and
// on-accepted callbacks run on the network thread; the error callback of
// listen on the factory's own thread. Destroy it on another thread than its
// network thread.
//
// Bad input: an empty builder throws boost::bad_function_call on the
// network thread, whose loop absorbs it; no callback runs. A connection
// that cannot be made, or a stack that fails to open, reaches on-error of
// connect once; an accepted stack that fails to open is dropped unreported.
#include "transport/TransportEndpointFactoryBase.h"

#include <boost/function.hpp>

#include <string>

namespace sl {

class SourceSink2TransportLayerAdapter;
class Url;

class SourceSinkChannelFactory : public TransportEndpointFactoryBase {
public:
  using Adapter = SmartPtr<SourceSink2TransportLayerAdapter>;
  using StackBuilder = boost::function<void(Adapter*, TcpSocket*)>;
  using ConnectedCallback = boost::function<void(const Adapter&)>;

  static constexpr int cCompressionLevel = 7;

  SourceSinkChannelFactory();
  ~SourceSinkChannelFactory() override;

  void connect(const Url& url, const StackBuilder& builder, const ConnectedCallback& onConnected,
               const ErrorCallback& onError);
  void listen(const Url& url, const StackBuilder& builder, const ConnectedCallback& onAccepted,
              const ListeningCallback& onListening, const ErrorCallback& onError);
  void onSocketConnected(TcpSocket* socket, const StackBuilder& builder, const ConnectedCallback& onConnected,
                         const ErrorCallback& onError);
  void onSocketAccepted(TcpSocket* socket, const StackBuilder& builder, const ConnectedCallback& onAccepted);

  // Protocol version 1, compression level 7, over the TCP layer.
  static void createTcpIpStack(Adapter* adapter, TcpSocket* socket);
  // Protocol version 0 without compression, over the TCP layer (the route
  // to a local peer).
  static void createTcpIpStackwoCompression(Adapter* adapter, TcpSocket* socket);
  // As createTcpIpStack over a session-token check with `token`.
  static void createTcpIpStackWithSessionToken(Adapter* adapter, TcpSocket* socket, const std::string& token);
  // As createTcpIpStack over a SOCKS5 client layer asking for `target`
  // (credentials when `user` is not empty).
  static void createTcpIpStackOverSocks5(Adapter* adapter, TcpSocket* socket, const Url& target,
                                         const std::string& user, const std::string& password);
  // Adapter, session-token check, SOCKS5 client, TCP: the route through the
  // server's SOCKS5 port to a peer that checks the token.
  static void createTcpIpStackOverSocks5WithSessionToken(Adapter* adapter, TcpSocket* socket, const Url& target,
                                                         const std::string& user, const std::string& password,
                                                         const std::string& token);

private:
  // The stack over a new socket, or empty (the socket deleted) once the
  // factory is stopping.
  Adapter buildStack(TcpSocket* socket, const StackBuilder& builder);
};

}  // namespace sl
