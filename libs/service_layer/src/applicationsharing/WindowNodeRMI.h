#pragma once
// service::WindowNodeRMI<S>: the remote-interface layer of a window node,
// one window of a shared screen (a desktop of the window manager is a node
// too). It holds the window's reflected properties ("m_properties"), its
// child windows ordered by z-level and its content, carries the node's
// thirteen events, dumps a subtree as text, compares two trees and replays
// its children and content to a new subscriber.
//
// S is the type store: S::WindowNodeType names the final class of the node's
// layer chain. Every event entry is bound to that class, and this layer
// reaches other nodes only as that class, so a peer's call and every
// removal enter the top layer, which passes them down to this one.
//
// Bad input from a peer: a child whose subtree holds this node (a cycle) or
// that would sit deeper than window_tree::cMaxNodeLevels is refused with a
// log line; an empty child or content reference (refused while it was read)
// changes nothing. The recursive passes over the tree rely on this.
//
// Threads: the events, serialize and the removal walk hold the object's
// write lock (re-entrant, so the top layer's removal may lock again);
// equals takes each node's read lock while it reads its children; the dump
// takes none. The list of parents has its own small lock, taken alone.
#include "applicationsharing/LocalWindowNodeInterface.h"
#include "applicationsharing/WindowBmpContentSupport.h"
#include "applicationsharing/WindowContentRMI.h"
#include "applicationsharing/WindowProperties.h"
#include "applicationsharing/SubscriberLabel.h"
#include "applicationsharing/WindowTreeSlots.h"
#include "log/FullLog.h"
#include "log/LogManipulators.h"
#include "threading/ReaderWriterHolds.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace service {

template <class S>
class WindowNodeRMI : public LocalWindowNodeInterface {
  SL_EXTERNIZABLE_CLASS(WindowNodeRMI)
  SL_CREATABLE_CLASS(WindowNodeRMI)

public:
  // The record's parent is sl::IExternizable's: the local interface has none.
  using SlBaseClass = sl::IExternizable;
  using WindowNodeType = typename S::WindowNodeType;
  using NodePtr = SmartPtr<WindowNodeType>;
  using Children = std::list<NodePtr>;
  using LocalWindowNodeInterface::equals;

  static constexpr int cReflectionLine = __LINE__ + 1;
  static void reflectClass(sl::ClassRecipe<WindowNodeRMI>& recipe)
  {
    using Final = WindowNodeType;
    sl::TypeInfo* record = recipe.record();
    bmp_content::describeLayer(record, "ThisType", "WindowNodeRMI", sl::IS_INTERFACE);
    window_tree::declareAt(record, "WindowNodeRMI", cReflectionLine);
    constexpr int event = sl::METHOD_EVENT;
    window_tree::addMethod(recipe, "WindowNodeType::OnSetShowStateEvent", event, &Final::OnSetShowStateEvent, 1);
    window_tree::addMethod(recipe, "WindowNodeType::OnMoveEvent", event, &Final::OnMoveEvent, 1);
    window_tree::addMethod(recipe, "WindowNodeType::OnSetColorFilterEvent", event, &Final::OnSetColorFilterEvent, 1);
    window_tree::addMethod(recipe, "WindowNodeType::OnSetSystemWindowStateEvent", event,
                           &Final::OnSetSystemWindowStateEvent, 1);
    window_tree::addMethod(recipe, "WindowNodeType::OnSetRegionEvent", event, &Final::OnSetRegionEvent, 1);
    window_tree::addMethod(recipe, "WindowNodeType::OnSetFillColorEvent", event, &Final::OnSetFillColorEvent, 1);
    window_tree::addMethod(recipe, "WindowNodeType::OnSetZOrderEvent", event, &Final::OnSetZOrderEvent, 1);
    window_tree::addMethod(recipe, "WindowNodeType::OnAddChildEvent", event, &Final::OnAddChildEvent, 1);
    window_tree::addMethod(recipe, "WindowNodeType::OnAddChildsEvent", event, &Final::OnAddChildsEvent, 1);
    window_tree::addMethod(recipe, "WindowNodeType::OnRemoveChildEvent", event, &Final::OnRemoveChildEvent, 5);
    window_tree::addMethod(recipe, "WindowNodeType::OnClearChildsEvent", event, &Final::OnClearChildsEvent, 5);
    window_tree::addMethod(recipe, "WindowNodeType::OnSetContentEvent", event, &Final::OnSetContentEvent, 5);
    window_tree::addMethod(recipe, "WindowNodeType::OnClearContentEvent", event, &Final::OnClearContentEvent, 5);
    recipe.property("m_properties", &WindowNodeRMI::m_properties);
    static SHOW_STATE states[] = {NOT_INITIALIZED, SHOW_CONTENT, SHOW_SHAPE, HIDDEN};
    recipe.staticProperty("NOT_INITIALIZED", &states[0]);
    recipe.staticProperty("SHOW_CONTENT", &states[1]);
    recipe.staticProperty("SHOW_SHAPE", &states[2]);
    recipe.staticProperty("HIDDEN", &states[3]);
  }

  WindowNodeRMI() { initProperties(); }
  explicit WindowNodeRMI(const std::string& path) : LocalWindowNodeInterface(path) { initProperties(); }
  ~WindowNodeRMI() override
  {
    this->addLifeCycleMark(hx::LifeCycleState(0x100000));
    mContent = nullptr;
    for (const NodePtr& child : mChildren) asLayer(*child).releasedBy(this);
  }

  // ---- events: this layer's versions (the relay and the layers above
  // give the ones that do nothing here) ----
  void OnSetShowStateEvent(SHOW_STATE /*state*/) {}
  void OnMoveEvent(hx::Point& /*position*/) {}
  void OnSetColorFilterEvent(applicationsharing::ColorFilterUrpAdapter& /*filter*/) {}
  void OnSetSystemWindowStateEvent(const TopLevelWindowInfoType& state, const std::string& title)
  {
    hx::threading::WriteHold hold(*this);
    m_properties.mWindowState = state;
    m_properties.mWindowTitle = title;
  }
  void OnSetRegionEvent(hx::Region& /*region*/) {}
  void OnSetFillColorEvent(unsigned int& /*color*/) {}
  void OnSetZOrderEvent(unsigned int& windowId, int& zLevel)
  {
    hx::threading::WriteHold hold(*this);
    const auto found = findChild(windowId);
    if (found == mChildren.end()) return;
    (*found)->m_properties.mZLevel = zLevel;
    sortChildren();
  }
  // A child of a present id leaves the present object in place.
  void OnAddChildEvent(NodePtr& child)
  {
    if (!child) return;
    hx::threading::WriteHold hold(*this);
    if (findChild(child->m_properties.mWindowId) == mChildren.end() && acceptsChild(*child)) adopt(child);
    sortChildren();
  }
  // The received list replaces the children; present ids keep their
  // objects, the others are removed through the top layer.
  void OnAddChildsEvent(Children& received)
  {
    if (received.empty()) return;
    hx::threading::WriteHold hold(*this);
    std::set<unsigned int> present;
    for (const NodePtr& child : mChildren) present.insert(child->m_properties.mWindowId);
    for (NodePtr& child : received) {
      if (!child) continue;
      if (present.erase(child->m_properties.mWindowId) != 0) continue;
      if (acceptsChild(*child)) adopt(child);
    }
    for (unsigned int id : present) static_cast<WindowNodeType*>(this)->OnRemoveChildEvent(id);
    sortChildren();
  }
  void OnRemoveChildEvent(unsigned int& windowId)
  {
    hx::threading::WriteHold hold(*this);
    const auto found = findChild(windowId);
    if (found == mChildren.end()) return;
    const NodePtr child = *found;
    mChildren.erase(found);
    asLayer(*child).releasedBy(this);
  }
  void OnClearChildsEvent()
  {
    hx::threading::WriteHold hold(*this);
    Children dropped;
    dropped.swap(mChildren);
    for (const NodePtr& child : dropped) asLayer(*child).releasedBy(this);
  }
  void OnSetContentEvent(SmartPtr<WindowContentRMI>& content)
  {
    if (!content) return;
    hx::threading::WriteHold hold(*this);
    mContent = content;
  }
  void OnClearContentEvent()
  {
    hx::threading::WriteHold hold(*this);
    mContent = nullptr;
  }

  // The reflected state, then, when the whole state went (not a reference),
  // the children and the content as calls to the same subscriber.
  void serialize(sl::Message& message) const override
  {
    hx::threading::WriteHold hold(*this);
    const sl::AddressLabel* destination = message.getDestinationLabel();
    const bool asReference = isSynchronizedWith(destination);
    sl::IExternizable::serialize(message);
    if (asReference) return;
    auto& self = const_cast<WindowNodeRMI&>(*this);
    if (!mChildren.empty()) self.remoteInvoke(subscriberOf(destination), &WindowNodeType::OnAddChildsEvent, mChildren);
    if (mContent) self.remoteInvoke(subscriberOf(destination), &WindowNodeType::OnSetContentEvent, mContent);
  }

  // Equal shape, transparency, show state, fill colour and children, in
  // order and recursively; position, title, z-level, id, window state and
  // content do not count.
  bool equals(const WindowNodeType& other) const
  {
    const WindowProperties& a = m_properties;
    const WindowProperties& b = other.m_properties;
    if (!a.m_windowRegion.equals(b.m_windowRegion) || transparency(a) != transparency(b) ||
        a.m_showState != b.m_showState || a.m_fillColor != b.m_fillColor)
      return false;
    const Children mine = children();
    const Children theirs = asLayer(other).children();
    if (mine.size() != theirs.size()) return false;
    for (auto m = mine.begin(), t = theirs.begin(); m != mine.end(); ++m, ++t)
      if (!asLayer(**m).equals(**t)) return false;
    return true;
  }

  void operator<<(std::ostream& os) const override
  {
    const WindowProperties& p = m_properties;
    const hx::Rect shape = p.m_windowRegion.GetRgnBox();
    const hx::Rect box(shape.left + p.m_position.x, shape.top + p.m_position.y, shape.right + p.m_position.x,
                       shape.bottom + p.m_position.y);
    os << "Window: 0x" << std::hex << reinterpret_cast<std::uintptr_t>(this) << std::dec << std::endl << hx::tab;
    os << "transparency: " << transparency(p) << std::endl << hx::tab;
    os << "current show state: " << p.m_showState << std::endl << hx::tab;
    os << "fill color: 0x" << std::hex << p.m_fillColor << std::dec << std::endl << hx::tab;
    os << "has content: " << (mContent ? "yes" : "no") << std::endl << hx::tab;
    os << "window region: " << box << std::endl << hx::tab;
    os << mChildren.size() << " child windows." << std::endl;
    if (mChildren.empty()) return;
    hx::FullLog::incTab(1);
    int layer = 0;
    for (const NodePtr& child : mChildren) {
      os << hx::tab << "layer: " << layer++ << " =====> ";
      asLayer(*child).operator<<(os);
      os << std::endl;
    }
    hx::FullLog::incTab(-1);
  }

  // A copy of the children, taken under the read lock.
  Children children() const
  {
    hx::threading::ReadHold hold(*this);
    return mChildren;
  }
  SmartPtr<WindowContentRMI> content() const
  {
    hx::threading::ReadHold hold(*this);
    return mContent;
  }

  // The deepest level a node of this subtree sits at with this node at
  // level 1 (1 for a leaf).
  int subtreeHeight() const
  {
    std::map<const WindowNodeRMI*, int> memo;
    bool holds = false;
    return heightOf(nullptr, holds, memo);
  }
  // This node's level: 1 without parents, else one below its deepest parent.
  int level() const
  {
    std::map<const WindowNodeRMI*, int> memo;
    return levelOf(memo);
  }

  WindowProperties m_properties;

protected:
  Children mChildren;
  SmartPtr<WindowContentRMI> mContent;

private:
  static const WindowNodeRMI& asLayer(const WindowNodeType& node) { return node; }
  static WindowNodeRMI& asLayer(WindowNodeType& node) { return node; }
  static unsigned int transparency(const WindowProperties& p)
  {
    return static_cast<unsigned int>(p.m_colorFilter.offset(hx::ColorFilter::Alpha) & 0xff);
  }

  void initProperties()
  {
    m_properties.m_fillColor = 0;
    m_properties.mWindowTitle = "Default";
    m_properties.m_showState = HIDDEN;
    m_properties.mZLevel = 0;
  }

  typename Children::iterator findChild(unsigned int windowId)
  {
    return std::find_if(mChildren.begin(), mChildren.end(),
                        [windowId](const NodePtr& c) { return c->m_properties.mWindowId == windowId; });
  }
  // Ascending z-level; equal levels keep their order (a stable sort).
  void sortChildren()
  {
    mChildren.sort([](const NodePtr& a, const NodePtr& b) { return a->m_properties.mZLevel < b->m_properties.mZLevel; });
  }
  void adopt(const NodePtr& child)
  {
    mChildren.push_back(child);
    asLayer(*child).adoptedBy(this);
  }

  // A child that would close a cycle or sit too deep is refused (logged).
  bool acceptsChild(const WindowNodeType& child) const
  {
    std::map<const WindowNodeRMI*, int> memo;
    bool holdsThis = false;
    const int height = asLayer(child).heightOf(this, holdsThis, memo);
    if (holdsThis) {
      HX_LOG(hx::LogError) << "window node " << this->getUrpPath() << ": child " << child.m_properties.mWindowId
                           << " refused, its subtree holds the node itself";
      return false;
    }
    if (level() + height > window_tree::cMaxNodeLevels) {
      HX_LOG(hx::LogError) << "window node " << this->getUrpPath() << ": child " << child.m_properties.mWindowId
                           << " refused, it would nest deeper than " << window_tree::cMaxNodeLevels << " levels";
      return false;
    }
    return true;
  }

  // The subtree's height; `holds` is set when `target` is in it. Shared
  // subtrees are walked once.
  int heightOf(const WindowNodeRMI* target, bool& holds, std::map<const WindowNodeRMI*, int>& memo) const
  {
    if (this == target) holds = true;
    const auto known = memo.find(this);
    if (known != memo.end()) return known->second;
    int deepest = 0;
    for (const NodePtr& child : children())
      deepest = std::max(deepest, asLayer(*child).heightOf(target, holds, memo));
    memo[this] = deepest + 1;
    return deepest + 1;
  }
  int levelOf(std::map<const WindowNodeRMI*, int>& memo) const
  {
    const auto known = memo.find(this);
    if (known != memo.end()) return known->second;
    std::vector<const WindowNodeRMI*> parents;
    {
      std::lock_guard<std::mutex> hold(mParentsLock);
      parents = mParents;
    }
    int deepest = 0;
    for (const WindowNodeRMI* parent : parents) deepest = std::max(deepest, parent->levelOf(memo));
    memo[this] = deepest + 1;
    return deepest + 1;
  }
  void adoptedBy(const WindowNodeRMI* parent)
  {
    std::lock_guard<std::mutex> hold(mParentsLock);
    mParents.push_back(parent);
  }
  void releasedBy(const WindowNodeRMI* parent)
  {
    std::lock_guard<std::mutex> hold(mParentsLock);
    const auto found = std::find(mParents.begin(), mParents.end(), parent);
    if (found != mParents.end()) mParents.erase(found);
  }

  // The nodes holding this one as a child (not owned; each removes itself
  // when it drops the child).
  mutable std::mutex mParentsLock;
  std::vector<const WindowNodeRMI*> mParents;
};

}  // namespace service
