#pragma once
// sl::ConnectorBehaviour: the kind of a channel multiplexer as a 32-bit bit
// set. An address label's filter lets a channel through when every bit of
// the channel's behaviour lies within the filter; -1 admits every channel.
#include <cstdint>

namespace sl {

enum ConnectorBehaviour : std::int32_t {
  CONNECTOR_BEHAVIOUR_ANY = -1,
  CB_RPC_SERVER = 1,
  CB_TRANSPORT_CHANNEL = 4,
  CB_RECORDER = 8,
};

}  // namespace sl
