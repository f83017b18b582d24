#pragma once
// sl::SSH_NetworkTypes: what the SSH tunnel and the SSH network share: the
// state of a connection and the ports from which forwardings are searched.
// No data and no virtual operations; a base of both.
#include <cstdint>

namespace sl {

class SSH_NetworkTypes {
public:
  enum CONNECTION_STATE : int {
    DISCONNECTED = 0,
    CONNECTING = 1,
    CONNECTED = 2,
  };

  // The first port tried for a local forwarding, and for the SOCKS port.
  static constexpr std::int32_t cDefaultLocalListenPort = 15000;
  static constexpr std::int32_t cDefaultLocalSocksPort = 15500;
  // The range of the random ports asked for on the server.
  static constexpr std::int32_t cLowestRemoteListenPort = 1024;
  static constexpr std::int32_t cHighestRemoteListenPort = 65535;
};

}  // namespace sl
