#pragma once
// A peer multiplexer for the fuzz targets of the RPC server: it drops what
// the server sends it, so that answers have a channel to go to.
#include "presentation/SerialScatterGather.h"
#include "transport/SourceSinkConnector.h"

#include <string>

namespace fuzzing {

class DroppingPeer : public sl::SourceSinkConnector {
public:
  explicit DroppingPeer(const std::string& name = "fuzz-peer")
      : SourceSinkConnector(sl::ChannelAttributes{sl::CB_TRANSPORT_CHANNEL, name, {}})
  {
  }
  ~DroppingPeer() override { disconnect_all(); }
  unsigned int getPendingBytes(sl::PriorityLevel) const override { return 0; }
  void logProfile(sl::PriorityLevel) override {}
  void onAddedConnector(int) override {}
  void onRemovedConnector(int, const std::string&) override {}
  void onWriteEvent(SmartPtr<sl::SerialScatterGather>&) override {}
};

}  // namespace fuzzing
