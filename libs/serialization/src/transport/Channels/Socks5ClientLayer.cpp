#include "transport/Channels/Socks5ClientLayer.h"

#include "log/FullLog.h"
#include "transport/Url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

namespace sl {
namespace {

constexpr unsigned char cSocksVersion = 0x05;
constexpr unsigned char cAuthVersion = 0x01;
constexpr unsigned char cMethodNone = 0x00;
constexpr unsigned char cMethodUserPassword = 0x02;
constexpr unsigned char cCommandConnect = 0x01;
constexpr unsigned char cAddressIPv4 = 0x01;
constexpr unsigned char cSucceeded = 0x00;
constexpr std::size_t cMaxFieldLength = 255;

// The first two bytes of a reply (the list holds at least two).
std::array<unsigned char, 2> head(const hx::mem::MemoryAtomList& reply)
{
  std::array<unsigned char, 2> bytes{};
  reply.copy_front(bytes.data(), 2);
  return bytes;
}

void appendField(std::string* message, const std::string& field)
{
  const std::size_t length = std::min(field.size(), cMaxFieldLength);
  message->push_back(static_cast<char>(length));
  message->append(field, 0, length);
}

}  // namespace

Socks5ClientLayer* Socks5ClientLayer::create(const Url& destination, const std::string& user,
                                             const std::string& password)
{
  auto* layer = new Socks5ClientLayer();
  layer->init(destination, user, password);
  return layer;
}

Socks5ClientLayer::Socks5ClientLayer() = default;

Socks5ClientLayer::~Socks5ClientLayer()
{
  disconnect_all();
}

void Socks5ClientLayer::init(const Url& destination, const std::string& user, const std::string& password)
{
  mHost = destination.getServer();
  mPort = destination.getPortAsInt();
  mUser = user;
  mPassword = password;
}

bool Socks5ClientLayer::isInitialized() const { return !mHost.empty() && mPort != 0; }

void Socks5ClientLayer::startHandshake()
{
  HandshakeLayerBase::startHandshake();
  HX_LOG(hx::LogProfile) << "SOCKS5 greeting for " << mHost << ":" << mPort
                         << (mUser.empty() ? " without authentication" : " with user and password");
  write(createAuthMethodsMessage(), ErrorCallback());
  mSubState = SOCKS_METHOD_SENT;
}

void Socks5ClientLayer::continueHandshake()
{
  if (isAborting() || mFailed) return;
  enum class Outcome { Pending, Established, Refused } outcome = Outcome::Pending;
  while (!mFailed && outcome == Outcome::Pending) {
    const unsigned int expected = getExpectedLen();
    if (expected == 0) return;
    hx::mem::MemoryAtomList reply;
    if (read(expected, &reply) != hx::NoError) return;
    switch (mSubState) {
    case SOCKS_METHOD_SENT:
      mFailed = !parseAuthMethodReply(reply);
      break;
    case SOCKS_AUTH_SENT:
      mFailed = !parseAuthReply(reply);
      break;
    default:
      outcome = parseConnectReply(reply) ? Outcome::Established : Outcome::Refused;
      break;
    }
  }
  if (mFailed) {
    HX_LOG(hx::LogInfo) << "SOCKS5 handshake failed in sub-state " << static_cast<int>(mSubState);
    abortHandshake(hx::sl_UnsupportedProtocol);
  } else if (outcome == Outcome::Refused) {
    HX_LOG(hx::LogInfo) << "SOCKS5 proxy refused the connection to " << mHost << ":" << mPort;
    abortHandshake(hx::sl_ConnectionRefused);
  } else {
    finishHandshake(hx::NoError);
  }
}

hx::mem::MemoryAtomList Socks5ClientLayer::createAuthMethodsMessage() const
{
  const unsigned char greeting[] = {cSocksVersion, 0x01, mUser.empty() ? cMethodNone : cMethodUserPassword};
  return hx::mem::MemoryAtomList(greeting, sizeof greeting);
}

hx::mem::MemoryAtomList Socks5ClientLayer::createAuthCredentialsMessage() const
{
  std::string message(1, static_cast<char>(cAuthVersion));
  appendField(&message, mUser);
  appendField(&message, mPassword);
  return pack(message);
}

bool Socks5ClientLayer::createConnectMessage(hx::mem::MemoryAtomList& message) const
{
  in_addr address{};
  if (::inet_pton(AF_INET, mHost.c_str(), &address) != 1) return false;
  const auto* octets = reinterpret_cast<const unsigned char*>(&address.s_addr);
  const unsigned char request[] = {cSocksVersion, cCommandConnect, 0x00, cAddressIPv4, octets[0], octets[1],
                                   octets[2], octets[3], static_cast<unsigned char>((mPort / 256) & 0xFF),
                                   static_cast<unsigned char>(mPort & 0xFF)};
  message.push_back(request, sizeof request);
  return true;
}

bool Socks5ClientLayer::sendConnect()
{
  hx::mem::MemoryAtomList request;
  if (!createConnectMessage(request)) {
    HX_LOG(hx::LogInfo) << "SOCKS5 destination is no IPv4 address: " << mHost;
    return false;
  }
  write(request, ErrorCallback());
  mSubState = SOCKS_CONNECT_SENT;
  return true;
}

bool Socks5ClientLayer::parseAuthMethodReply(hx::mem::MemoryAtomList& reply)
{
  const auto [version, method] = head(reply);
  if (version != cSocksVersion) return false;
  if (method == cMethodUserPassword) {
    write(createAuthCredentialsMessage(), ErrorCallback());
    mSubState = SOCKS_AUTH_SENT;
    return true;
  }
  if (method == cMethodNone) return sendConnect();
  return false;
}

bool Socks5ClientLayer::parseAuthReply(hx::mem::MemoryAtomList& reply)
{
  const auto [version, status] = head(reply);
  if (version != cAuthVersion || status != cSucceeded) return false;
  return sendConnect();
}

bool Socks5ClientLayer::parseConnectReply(hx::mem::MemoryAtomList& reply)
{
  if (head(reply)[1] != cSucceeded) return false;
  mSubState = SOCKS_ESTABLISHED;
  return true;
}

unsigned int Socks5ClientLayer::getExpectedLen() const
{
  switch (mSubState) {
  case SOCKS_METHOD_SENT:
  case SOCKS_AUTH_SENT:
    return 2;
  case SOCKS_CONNECT_SENT:
    return 10;
  default:
    return 0;
  }
}

}  // namespace sl
