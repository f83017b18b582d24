// Route updates and weak references from a peer, as name resolution gets
// them once decoded: the input is split at bytes 0x01 into route updates
// (removals and additions separated by 0x02, entries by 0x03, a leading
// '+' marking an addition as a root route) and, after a 0x04, a resource
// path. Whatever the lists hold, name resolution keeps its routes apart per
// neighbour, relays without reading past a list, and resolves the path to a
// text and a behaviour without crashing.
#include "log/FullLog.h"
#include "presentation/CallStack.h"
#include "presentation/NameResolution.h"
#include "DroppingPeer.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/WeakReferenceData.h"
#include "threading/ReaderWriterHolds.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using Sink = fuzzing::DroppingPeer;

std::vector<std::string> split(const std::string& text, char separator)
{
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true) {
    const std::string::size_type end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

struct World {
  World()
  {
    hx::log_detail::setLevel(-1);
    server = sl::RPC_Server::Create("B", false, false, false, SmartPtr<sl::TypeRepository>(), {});
    // Two neighbours: one routes arrive from, one they are relayed to.
    for (Sink* sink : {&above, &below}) {
      sl::SourceSinkConnector::connect(*server, *sink);
      const std::string name = sink == &above ? "A/" : "C/";
      SmartPtr<sl::SerialScatterGather> package(new sl::SerialScatterGather());
      package->mXml.write("<Msg><Cmd ref=\"NameResolution\" foo=\"OnRegistrationEvent\"><Val type=\"xs:string\" val=\"" +
                          name +
                          "\"/><Val type=\"xs:boolean\" val=\"false\"/></Cmd><Cmd ref=\"NameResolution\" "
                          "foo=\"OnRegistrationResponse\"><Val type=\"xs:string\" val=\"B/\"/><Val type=\"xs:int\" "
                          "val=\"0\"/></Cmd></Msg>");
      package->mChannelId = sink->getId();
      server->onWriteEvent(package);
    }
  }
  Sink above{"above"};
  Sink below{"below"};
  sl::RPC_Server* server;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > 1 << 14) return 0;
  static World world;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string::size_type pathStart = input.find('\x04');
  const std::string updates = input.substr(0, pathStart);
  sl::NameResolution& naming = *world.server->getNameResolution();
  for (const std::string& update : split(updates, '\x01')) {
    const std::vector<std::string> halves = split(update, '\x02');
    std::vector<std::string> removed = split(halves[0], '\x03');
    std::vector<std::pair<std::string, bool>> added;
    if (halves.size() > 1)
      for (const std::string& entry : split(halves[1], '\x03'))
        added.emplace_back(!entry.empty() && entry[0] == '+' ? entry.substr(1) : entry, !entry.empty() && entry[0] == '+');
    sl::ChannelScope channel(world.above.getId());
    naming.OnUpdateRouteEvent(removed, added);
  }
  if (pathStart != std::string::npos) {
    SmartPtr<sl::presentation::WeakReferenceData> reference(new sl::presentation::WeakReferenceData());
    reference->mResourcePath = input.substr(pathStart + 1);
    reference->mType = "Lamp";
    sl::BehaviourTraitsConstants behaviour = sl::IS_UNINITIALIZED;
    const std::string resolved = naming.ResolveWeakReference(&behaviour, reference);
    if (behaviour == sl::IS_UNINITIALIZED) __builtin_trap();
    naming.FindRootNode(reference->mResourcePath);
    naming.retrievePath2NearestRootNode(resolved);
  }
  // The next input starts from a neighbour without routes.
  if (auto d = naming.getChannelDescr(world.above.getId())) {
    hx::threading::WriteHold hold(naming);
    d->mRoutes.clear();
  }
  sl::ChannelScope channel(world.above.getId());
  naming.OnUpdateRouteEvent({}, {});
  return 0;
}
