#pragma once
// sl::JSON_EndpointFactory: makes JSON channels. It connects a TCP socket to
// a URL, or listens on one, through its base's connector and listener, has
// the caller's stack builder put a stack over every connected or accepted
// socket, opens that stack and hands its top adapter to the established
// callback. The caller owns the channel from then on.
//
// Thread rule: connect and listen run on the caller's thread (one owner
// drives a factory); listen needs a thread with a queue. Stack builders,
// established callbacks and opening errors run on the network thread; the
// error callback of listen runs on the factory's own thread, after the
// listener has been deleted.
//
// Bad input: a builder is required and must fill the pointer. A connection
// that cannot be made reaches the error callback of connect once
// (sl_ConnectionRefused); an accepted connection whose stack fails to open
// is dropped unreported.
//
// A listen with opening bounds holds the accepted stacks that have not
// opened yet within them (OpeningStacks): at most maxOpening at once, the
// oldest closed first, each closed once timeOutMs have passed; and when the
// process runs out of descriptors the listener has the oldest of them
// closed to accept again. A peer that never finishes its handshake can so
// neither fill the process with descriptors nor keep another peer out.
#include "transport/TransportEndpointFactoryBase.h"

#include <boost/function.hpp>

#include <cstddef>
#include <memory>
#include <string>

namespace sl {

class JSON2TransportLayerAdapter;
class OpeningStacks;
class Url;

class JSON_EndpointFactory : public TransportEndpointFactoryBase {
public:
  using Adapter = SmartPtr<JSON2TransportLayerAdapter>;
  using StackBuilder = boost::function<void(Adapter*, TcpSocket*)>;
  using EstablishedCallback = boost::function<void(const Adapter&)>;
  // Bounds on the accepted connections whose stack has not opened yet;
  // maxOpening 0: no bounds (timeOutMs 0: no time limit).
  struct OpeningBounds {
    explicit OpeningBounds(std::size_t max = 0, unsigned timeOut = 0) : maxOpening(max), timeOutMs(timeOut) {}
    std::size_t maxOpening;
    unsigned timeOutMs;
  };

  JSON_EndpointFactory();
  ~JSON_EndpointFactory() override;

  void connect(const Url& url, const StackBuilder& builder, const EstablishedCallback& onEstablished,
               const ErrorCallback& onError);
  void listen(const Url& url, const StackBuilder& builder, const EstablishedCallback& onEstablished,
              const ListeningCallback& onListening, const ErrorCallback& onError,
              const OpeningBounds& bounds = OpeningBounds());
  void onSocketConnected(TcpSocket* socket, const StackBuilder& builder, const EstablishedCallback& onEstablished,
                         const ErrorCallback& onError);
  // With `opening`, the stack is held there until it opens or fails.
  void onSocketAccepted(TcpSocket* socket, const StackBuilder& builder, const EstablishedCallback& onEstablished,
                        const std::shared_ptr<OpeningStacks>& opening = nullptr);
  // The stack over a new socket, or empty (the socket deleted) once the
  // factory is stopping.
  Adapter buildStack(TcpSocket* socket, const StackBuilder& builder);

  // The plain stack: the adapter over a TCP layer that takes the socket.
  static void createTcpIpStack(Adapter* adapter, TcpSocket* socket);
  // The stack through a SOCKS5 proxy (the socket is connected to the
  // proxy): the adapter over a SOCKS5 client layer asking for `target`,
  // with the credentials when `user` is not empty, over a TCP layer. Bind
  // the last three arguments before handing it to connect.
  static void createTcpIpStackOverSocks5(Adapter* adapter, TcpSocket* socket, const Url& target,
                                         const std::string& user, const std::string& password);
  // The stack bound to a session: the adapter over a session-token check
  // layer with `token` over a TCP layer. The connecting side offers the
  // token, the accepting side admits only a peer that offers the same; a
  // refused stack never reaches the established callback. Bind the last
  // argument before handing it to connect or listen.
  static void createTcpIpStackWithSessionToken(Adapter* adapter, TcpSocket* socket, const std::string& token);
  // Both: the adapter over the session-token check with `token`, over the
  // SOCKS5 client layer asking for `target`, over a TCP layer, for a peer
  // that checks the token behind a proxy or a forwarded port.
  static void createTcpIpStackOverSocks5WithSessionToken(Adapter* adapter, TcpSocket* socket, const Url& target,
                                                         const std::string& user, const std::string& password,
                                                         const std::string& token);

private:
  // The bounds' stacks of the latest listen with bounds; the accept
  // continuation holds its own reference.
  std::shared_ptr<OpeningStacks> mOpening;
};

}  // namespace sl
