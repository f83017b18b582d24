#include "startup/Package.h"

#include <unordered_set>

namespace tirem {

Package::~Package() = default;

SmartPtr<ItemList> Package::resolvePackage() const
{
  SmartPtr<ItemList> resolved(new ItemList);
  // Depth first without recursion, so that a long chain of dependencies
  // cannot exhaust the stack: each frame is a package on the current path
  // and the index of its next dependency.
  struct Frame {
    const Package* package;
    std::size_t next;
  };
  std::vector<Frame> path{{this, 0}};
  std::unordered_set<const Package*> onPath{this};
  resolved->insert(resolved->end(), mItems.begin(), mItems.end());
  while (!path.empty()) {
    Frame& top = path.back();
    if (top.next == top.package->mDependencies.size()) {
      onPath.erase(top.package);
      path.pop_back();
      continue;
    }
    const Package* dependency = top.package->mDependencies[top.next++].get();
    if (!dependency || !onPath.insert(dependency).second) continue;
    resolved->insert(resolved->end(), dependency->mItems.begin(), dependency->mItems.end());
    path.push_back({dependency, 0});
  }
  return resolved;
}

}  // namespace tirem
