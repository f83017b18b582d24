// Any message body as if a peer had sent it to a server hosting a shared
// screen's tree: event calls of the manager and of its nodes with whatever
// arguments and inline objects the text holds, read through the server's
// receive path. Each input reaches three trees: one of the content tests'
// store (the remote-interface layers under thin top layers), one of the
// relay-only store, whose layers send every event on to the server's peer
// before they apply it, and one of the program's store, with the painting
// and recording layers over the relay. Nothing may crash, and afterwards
// each tree must be finite: no node inside its own subtree and none deeper
// than the nesting limit.
#include "applicationsharing/WindowTreeTesting.h"
#include "applicationsharing/WindowTypeStoreInstances.h"
#include "applicationsharing/WindowTreeSlots.h"
#include "presentation/IntrospectorRMI.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "support/RpcServerTesting.h"
#include "support/TimerSupport.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

namespace {

using service::testing::kViewerRoles;

// The server's peer: it writes the input into the server and drops what the
// server sends back (registrations, timing requests, the relay's events),
// which nothing here reads; keeping their text cost a copy of every package.
class DroppingPeer : public sl::SourceSinkConnector {
public:
  DroppingPeer() : SourceSinkConnector(sl::ChannelAttributes{sl::CB_TRANSPORT_CHANNEL, "peer", {}}) {}
  ~DroppingPeer() override { hx::delegate::CallBack::disconnect_all(); }

  unsigned int getPendingBytes(sl::PriorityLevel) const override { return 0; }
  void logProfile(sl::PriorityLevel) override {}
  void onAddedConnector(int) override {}
  void onRemovedConnector(int, const std::string&) override {}
  void onWriteEvent(SmartPtr<sl::SerialScatterGather>&) override {}

  // Writes the body into the server with channel id `target`.
  void inject(const std::string& body, int target)
  {
    SmartPtr<sl::SerialScatterGather> package(new sl::SerialScatterGather());
    package->mXml.write(body);
    package->mChannelId = getId();
    (*getWriteEvent())(sl::AddressLabel(target), package, gEmptyEvent);
  }
};

// Depth-first with the nodes of the current path: a node met again on its
// own path is a cycle; the walk stops at the first fault.
template <class Node>
void checkSubtree(const Node& node, int level, std::set<const Node*>& path)
{
  if (level > service::window_tree::cMaxNodeLevels) std::abort();
  if (!path.insert(&node).second) std::abort();
  for (const auto& child : node.children()) checkSubtree(*child, level + 1, path);
  path.erase(&node);
}

// A server hosting managers of store S, made once: a server's shut-down
// waits for its objects and lets its channels settle for milliseconds,
// several times an input's own work. What an input leaves is undone after
// it: its peer (with the name resolution's state of that channel) leaves,
// and every object the server did not hold when it was made is removed.
// The peer itself is made once too and joins anew for every input: the
// server keeps a record of each peer's connection sets it joined, pruned
// only every 16 dead ones, so a new peer an input would leave allocations
// behind each time and set off libFuzzer's leak check on most inputs.
template <class S>
struct Hosting {
  explicit Hosting(sl::BehaviourTraitsConstants roles) : types(new sl::TypeRepository())
  {
    types->SetType(service::GetWindowManagerStaticTypeInfo<S>(), roles);
    server = sl::RPC_Server::Create("feeder", false, false, false, types,
                                    sl::ChannelAttributes{sl::CB_RPC_SERVER, sl::RPC_Server::cChannelName, {}});
    server->getIntrospector()->getObjects(ownObjects);
  }
  void removeWhatTheInputLeft()
  {
    std::set<std::string> names;
    server->getIntrospector()->getObjects(names);
    for (const std::string& name : names)
      if (ownObjects.count(name) == 0) server->removeObject(name);
  }
  SmartPtr<sl::TypeRepository> types;
  sl::RPC_Server* server = nullptr;
  std::set<std::string> ownObjects;
  DroppingPeer peer;
};

// The input through the receive path of a server that hosts a manager of
// store S with one desktop, then the check of the tree.
template <class S>
void runOver(const std::string& body, sl::BehaviourTraitsConstants roles)
{
  using Manager = typename S::WindowManagerType;
  using Node = typename S::WindowNodeType;
  static Hosting<S>* const hosting = new Hosting<S>(roles);
  sl::RPC_Server* server = hosting->server;
  DroppingPeer& peer = hosting->peer;
  {
    if (!sl::testing::join(*server, peer)) std::abort();
    SmartPtr<Manager> manager(new Manager(std::string("urpWndMngr")));
    manager->setWorkBehaviour(roles);
    server->assignObject(manager.get());
    SmartPtr<Node> desktop(new Node(std::string("desk")));
    desktop->setWorkBehaviour(roles);
    server->assignObject(desktop.get());
    typename Manager::NodePtr root = desktop;
    manager->OnAddDesktopEvent("main", root, false, 0);

    peer.inject(body, server->getId());

    for (const auto& entry : manager->desktops()) {
      if (!entry.second.node) std::abort();
      std::set<const Node*> path;
      checkSubtree<Node>(*entry.second.node, 1, path);
    }
    std::set<const Node*> path;
    checkSubtree<Node>(*desktop, 1, path);
    server->removeObject(manager.get());
    server->removeObject(desktop.get());
    // Nodes stay in each other's hands until their parents go.
    manager->removeDesktops();
    desktop->OnClearChildsEvent();
    hosting->removeWhatTheInputLeft();
    sl::SourceSinkConnector::disconnect(*server, peer);
  }
}

}  // namespace

#ifdef NORVALE_LIBFUZZER
// Each input's painting manager makes two 800 × 600 composition images, each
// a 1.9 MB block that AddressSanitizer maps anew and whose 240 kB shadow it
// poisons when the block is made and again when it is freed. By default it
// clears large shadow ranges by handing their pages back, so the next
// poisoning of the block faults them all in again: about a fifth of an
// input's time went there. Clearing them in place keeps every check as it
// is. Options given in ASAN_OPTIONS still win.
extern "C" const char* __asan_default_options() { return "clear_shadow_mmap_threshold=1073741824"; }
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  // The relay managers' timers go to a timer that is ticked only after the
  // input, so no flush runs beside it; refused objects are logged.
  static hx::testsupport::DrivenLayerTimer* const timer = [] {
    hx::log_detail::setLevel(-1);
    return new hx::testsupport::DrivenLayerTimer(16);
  }();
  const std::string body(reinterpret_cast<const char*>(data), size);
  runOver<service::testing::TreeTestStore>(body, kViewerRoles);
  runOver<service::WindowTypeStore4Proxy>(body, sl::IS_PROXY);
  runOver<service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy>(body, kViewerRoles);
  // The timers of the input's managers were killed as the managers went; a
  // kill takes effect at the next tick, so one tick after the input, with
  // its objects gone, keeps the timer's tables from growing input by input.
  timer->ticks(1);
  return 0;
}
