#pragma once
// A peer multiplexer for the fuzz targets of the RPC server: it drops what
// the server sends it, so that answers have a channel to go to. PeeredServer
// joins it to a server "fuzz" that has registered it as the neighbour
// "peer/", so that route, timing, subscription and missing-destination
// calls find a granted channel, and hands the server packages as that
// channel would. Logging is off: the servers' error lines would only slow
// the run.
#include "log/FullLog.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/TypeRepository.h"
#include "transport/SourceSinkConnector.h"

#include <cstdint>
#include <cstring>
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

struct PeeredServer {
  explicit PeeredServer(const SmartPtr<sl::TypeRepository>& types)
      : server(quietServer(types))
  {
    sl::SourceSinkConnector::connect(*server, sink);
    deliver("<Msg><Cmd ref=\"NameResolution\" foo=\"OnRegistrationEvent\"><Val type=\"xs:string\" val=\"peer/\"/>"
            "<Val type=\"xs:boolean\" val=\"false\"/></Cmd><Cmd ref=\"NameResolution\" foo=\"OnRegistrationResponse\">"
            "<Val type=\"xs:string\" val=\"fuzz/\"/><Val type=\"xs:int\" val=\"0\"/></Cmd></Msg>");
  }
  PeeredServer(const PeeredServer&) = delete;
  PeeredServer& operator=(const PeeredServer&) = delete;

  void deliver(const std::string& xml)
  {
    SmartPtr<sl::SerialScatterGather> package(new sl::SerialScatterGather());
    package->mXml.write(xml);
    package->mChannelId = sink.getId();
    server->onWriteEvent(package);
  }
  // A fuzz input as one package: the text up to its first NUL is the XML
  // body, what follows the NUL the binary part.
  void deliver(const std::uint8_t* data, std::size_t size)
  {
    const char* text = reinterpret_cast<const char*>(data);
    const std::size_t textLength = strnlen(text, size);
    SmartPtr<sl::SerialScatterGather> package(new sl::SerialScatterGather());
    package->mXml.write(std::string(text, textLength));
    if (textLength + 1 < size)
      package->mBinary.push_back(data + textLength + 1, static_cast<unsigned>(size - textLength - 1));
    package->mChannelId = sink.getId();
    server->onWriteEvent(package);
  }

  DroppingPeer sink;
  sl::RPC_Server* server;

private:
  static sl::RPC_Server* quietServer(const SmartPtr<sl::TypeRepository>& types)
  {
    hx::log_detail::setLevel(-1);
    return sl::RPC_Server::Create("fuzz", false, false, false, types, {});
  }
};

}  // namespace fuzzing
