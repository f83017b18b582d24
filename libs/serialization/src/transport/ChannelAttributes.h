#pragma once
// sl::ChannelAttributes: what a channel multiplexer is made with: its kind,
// its name ("RPC_Server", "Recorder", "SourceSink2TransportLayerAdapter")
// and the thread that receives its deliveries and runs its channel
// commands (empty: whichever thread calls it). A plain value.
#include "delegate/SmartPtr.h"
#include "presentation/ConnectorBehaviour.h"

#include <string>

namespace hx::threading {
class ThreadInfo;
}

namespace sl {

struct ChannelAttributes {
  ConnectorBehaviour behaviour = CONNECTOR_BEHAVIOUR_ANY;
  std::string name;
  SmartPtr<hx::threading::ThreadInfo> workThread;
};

}  // namespace sl
