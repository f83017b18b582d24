// A received package handed to an RPC server as its channels hand it: the
// server finds each command's object (its built-in objects and a few
// registered objects) or type and invokes the method, answers missing
// destinations, and goes on. Nothing may crash, leak, allocate without
// bound or leave the server unable to serve the next package.
#include "log/FullLog.h"
#include "presentation/IExternizable.h"
#include "DroppingPeer.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/TypeRepository.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

class LampRMI : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(LampRMI)
  SL_CREATABLE_CLASS(LampRMI)

public:
  using SlBaseClass = sl::IExternizable;
  using sl::IExternizable::IExternizable;
  LampRMI() = default;
  static void reflectClass(sl::ClassRecipe<LampRMI>& recipe)
  {
    recipe.method("SetLevelRequest", sl::METHOD_REQUEST, &LampRMI::SetLevelRequest);
    recipe.method("OnNamesEvent", sl::METHOD_EVENT, &LampRMI::OnNamesEvent);
    recipe.method("OnLevelResponse", sl::METHOD_RESPONSE, &LampRMI::OnLevelResponse);
    recipe.method("Hidden", sl::METHOD_PRIVATE, &LampRMI::Hidden);
    recipe.property("mLevel", &LampRMI::mLevel);
  }
  void SetLevelRequest(int level, std::string unit)
  {
    mLevel = level;
    mUnit = std::move(unit);
  }
  void OnNamesEvent(std::vector<std::string> names) { mNames = std::move(names); }
  void OnLevelResponse(int level, hx::ErrorID) { mLevel = level; }
  void Hidden(int) { __builtin_trap(); }
  int mLevel = 0;
  std::string mUnit;
  std::vector<std::string> mNames;
};

// A peer whose answers are dropped: the server's replies need a channel.
using Sink = fuzzing::DroppingPeer;

struct World {
  World()
  {
    hx::log_detail::setLevel(-1);
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
    types->SetType(LampRMI::getStaticTypeInfo());
    server = sl::RPC_Server::Create("fuzz", false, false, false, types, {});
    sl::SourceSinkConnector::connect(*server, sink);
    // The peer registers as a neighbour, so that route, timing,
    // subscription and missing-destination calls find a granted channel.
    deliver("<Msg><Cmd ref=\"NameResolution\" foo=\"OnRegistrationEvent\"><Val type=\"xs:string\" val=\"peer/\"/>"
            "<Val type=\"xs:boolean\" val=\"false\"/></Cmd><Cmd ref=\"NameResolution\" foo=\"OnRegistrationResponse\">"
            "<Val type=\"xs:string\" val=\"fuzz/\"/><Val type=\"xs:int\" val=\"0\"/></Cmd></Msg>");
    for (const char* path : {"lamp", "room/lamp", "room/desk", "peer/lamp"}) {
      lamps.emplace_back(new LampRMI(path));
      server->assignObject(lamps.back().get());
    }
  }
  void deliver(const std::string& xml)
  {
    SmartPtr<sl::SerialScatterGather> package(new sl::SerialScatterGather());
    package->mXml.write(xml);
    package->mChannelId = sink.getId();
    server->onWriteEvent(package);
  }
  Sink sink;
  sl::RPC_Server* server;
  std::vector<SmartPtr<LampRMI>> lamps;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > 1 << 16) return 0;
  static World world;
  const char* text = reinterpret_cast<const char*>(data);
  const std::size_t textLength = strnlen(text, size);
  SmartPtr<sl::SerialScatterGather> package(new sl::SerialScatterGather());
  package->mXml.write(std::string(text, textLength));
  if (textLength + 1 < size) package->mBinary.push_back(data + textLength + 1, static_cast<unsigned>(size - textLength - 1));
  package->mChannelId = world.sink.getId();
  world.server->onWriteEvent(package);
  return 0;
}
