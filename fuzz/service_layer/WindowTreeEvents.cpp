// Any message body as if a peer had sent it to a server hosting a shared
// screen's tree: event calls of the manager and of its nodes with whatever
// arguments and inline objects the text holds, read through the server's
// receive path. Nothing may crash, and afterwards the tree must be finite:
// no node inside its own subtree and none deeper than the nesting limit.
#include "applicationsharing/WindowTreeTesting.h"
#include "applicationsharing/WindowTreeSlots.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "support/RpcServerTesting.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

namespace {

using service::testing::TestManager;
using service::testing::TestNode;
using service::testing::TreeTestStore;

using service::testing::kViewerRoles;

// Depth-first with the nodes of the current path: a node met again on its
// own path is a cycle; the walk stops at the first fault.
void checkSubtree(const TestNode& node, int level, std::set<const TestNode*>& path)
{
  if (level > service::window_tree::cMaxNodeLevels) std::abort();
  if (!path.insert(&node).second) std::abort();
  for (const auto& child : node.children()) checkSubtree(*child, level + 1, path);
  path.erase(&node);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const bool quiet = [] {
    hx::log_detail::setLevel(-1);  // refused objects are logged
    return true;
  }();
  (void)quiet;
  SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
  types->SetType(service::GetWindowManagerStaticTypeInfo<TreeTestStore>(), kViewerRoles);
  sl::RPC_Server* server = sl::RPC_Server::Create(
      "feeder", false, false, false, types, sl::ChannelAttributes{sl::CB_RPC_SERVER, sl::RPC_Server::cChannelName, {}});
  {
    sl::testing::CapturePeer peer;
    if (!sl::testing::join(*server, peer)) std::abort();
    SmartPtr<TestManager> manager(new TestManager(std::string("urpWndMngr")));
    manager->setWorkBehaviour(kViewerRoles);
    server->assignObject(manager.get());
    SmartPtr<TestNode> desktop(new TestNode(std::string("desk")));
    desktop->setWorkBehaviour(kViewerRoles);
    server->assignObject(desktop.get());
    manager->OnAddDesktopEvent("main", desktop, false, 0);

    peer.inject(std::string(reinterpret_cast<const char*>(data), size), server->getId());

    for (const auto& entry : manager->desktops()) {
      if (!entry.second.node) std::abort();
      std::set<const TestNode*> path;
      checkSubtree(*entry.second.node, 1, path);
    }
    std::set<const TestNode*> path;
    checkSubtree(*desktop, 1, path);
    server->removeObject(manager.get());
    server->removeObject(desktop.get());
    // Nodes stay in each other's hands until their parents go.
    manager->removeDesktops();
    desktop->OnClearChildsEvent();
  }
  sl::RPC_Server::Destroy(server);
  return 0;
}
