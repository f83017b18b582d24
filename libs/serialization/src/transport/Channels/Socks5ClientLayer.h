#pragma once
// sl::Socks5ClientLayer: turns a TCP connection to a SOCKS5 proxy into a
// connection to a destination behind it. Once the layer below has
// connected (or accepted: this layer is the client either way) it runs the
// client side of SOCKS version 5 with the CONNECT command, offering one
// method (user name and password when a user is given, else none), and
// names the destination only by an IPv4 address. It reports success once
// the proxy has confirmed the connection; bytes behind the proxy's reply
// are left for the layer above.
//
// Thread rule: the stack's worker thread, as every handshake layer.
//
// Bad input: user name and password longer than 255 bytes are cut to 255.
// A destination that is not a dotted-decimal IPv4 address, a method reply
// with another version than 5 or a method other than 0 and 2, and refused
// credentials close with sl_UnsupportedProtocol (no CONNECT is sent); a
// CONNECT reply with a non-zero code closes with sl_ConnectionRefused. The
// CONNECT reply is always taken as 10 bytes. The password is never logged.
#include "mem/MemoryAtomList.h"
#include "transport/Channels/HandshakeLayerBase.h"

#include <cstdint>
#include <string>

namespace sl {

class Url;

class Socks5ClientLayer : public HandshakeLayerBase {
public:
  enum SocksClientSubState {
    SOCKS_IDLE = 0,
    SOCKS_METHOD_SENT = 1,
    SOCKS_AUTH_SENT = 2,
    SOCKS_CONNECT_SENT = 3,
    SOCKS_ESTABLISHED = 4,
  };

  // A new layer; put it into a SmartPtr at once. Nothing is validated here.
  static Socks5ClientLayer* create(const Url& destination, const std::string& user, const std::string& password);
  ~Socks5ClientLayer() override;

  // The destination's server text and port number, and the credentials.
  void init(const Url& destination, const std::string& user, const std::string& password);
  // A server and a non-zero port.
  bool isInitialized() const override;
  // Sends the greeting.
  void startHandshake() override;
  // Handles every complete reply that is buffered, in order.
  void continueHandshake() override;

  hx::mem::MemoryAtomList createAuthMethodsMessage() const;
  hx::mem::MemoryAtomList createAuthCredentialsMessage() const;
  // False (nothing appended) when the host is no dotted-decimal IPv4 address.
  bool createConnectMessage(hx::mem::MemoryAtomList& message) const;
  // Each takes exactly the reply; true when it passed its check (and the
  // next request, if any, has been written).
  bool parseAuthMethodReply(hx::mem::MemoryAtomList& reply);
  bool parseAuthReply(hx::mem::MemoryAtomList& reply);
  bool parseConnectReply(hx::mem::MemoryAtomList& reply);
  // Bytes awaited in the current sub-state (0 when none).
  unsigned int getExpectedLen() const;

  using HandshakeLayerBase::is;
  using HandshakeLayerBase::set;
  void set(SocksClientSubState state) { mSubState = state; }
  bool is(SocksClientSubState state) const { return mSubState == state; }

private:
  Socks5ClientLayer();
  // Builds and writes the CONNECT request; false when it cannot be built.
  bool sendConnect();

  std::string mHost;
  std::int64_t mPort = 0;
  std::string mUser;
  std::string mPassword;
  SocksClientSubState mSubState = SOCKS_IDLE;
  bool mFailed = false;
};

}  // namespace sl
