#pragma once
// service::WindowNodeProxy<S>: the relay layer of a window node. It sends
// every change of the node on to the node's own subscribers before it
// applies it, links children and contents into the relay's change
// collection and subscriber bookkeeping (ConnectServerEvents), computes the
// geometry each window and content needs to decide what it sends
// (UpdateServerRegion) and spreads the manager's periodic delta broadcast
// over its subtree, one child later each time (BroadcastDelta). The relay
// manager drives the last two from its flush.
//
// A node that nobody connected yet (its parent or the manager) relays all
// the same; its reports to the manager are dropped by its unlinked
// interface.
//
// The recursive passes (connect, geometry, broadcast) walk the tree; they
// rely on the remote-interface layer refusing cycles and trees deeper than
// window_tree::cMaxNodeLevels. A child is connected only once the layer
// below has taken it, so a refused child is never walked.
//
// Threads: the events come on the thread that delivers the node's remote
// calls and hold the node's write lock while they send and apply, so
// subscribers see the node's events in the order it received them. The
// geometry pass and the connect take the write lock; the broadcast takes
// the read lock while it walks the children and calls the content without
// it.
#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/SharedClientControl.h"
#include "applicationsharing/WindowNodeRMI.h"
#include "graphic/Rectlist.h"
#include "graphic/StatBitArray.h"
#include "threading/ReaderWriterHolds.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace service {

template <class S>
class WindowNodeProxy : public WindowNodeRMI<S> {
  SL_EXTERNIZABLE_CLASS(WindowNodeProxy)
  SL_CREATABLE_CLASS(WindowNodeProxy)

public:
  using SlBaseClass = WindowNodeRMI<S>;
  using Base = WindowNodeRMI<S>;
  using typename Base::Children;
  using typename Base::NodePtr;
  using typename Base::WindowNodeType;

  static constexpr int cReflectionLine = __LINE__ + 1;
  static void reflectClass(sl::ClassRecipe<WindowNodeProxy>& recipe)
  {
    bmp_content::describeLayer(recipe.record(), "ThisType", "WindowNodeProxy", sl::IS_PROXY);
    window_tree::declareAt(recipe.record(), "WindowNodeProxy", cReflectionLine);
  }

  WindowNodeProxy() = default;
  explicit WindowNodeProxy(const std::string& path) : Base(path) {}
  ~WindowNodeProxy() override
  {
    this->addLifeCycleMark(hx::LifeCycleState(0x10000));
    mClientControl = nullptr;
  }

  // ---- events: sent on, applied, reported ----
  void OnSetRegionEvent(hx::Region& region)
  {
    hx::threading::WriteHold hold(*this);
    relay(&WindowNodeType::OnSetRegionEvent, region);
    this->m_properties.m_windowRegion = region;
    Base::OnSetRegionEvent(region);
    mServerExport.RequestRegionUpdate();
  }
  void OnMoveEvent(hx::Point& position)
  {
    hx::threading::WriteHold hold(*this);
    relay(&WindowNodeType::OnMoveEvent, position);
    this->m_properties.m_position = position;
    Base::OnMoveEvent(position);
    mServerExport.RequestRegionUpdate();
  }
  void OnSetShowStateEvent(SHOW_STATE state)
  {
    hx::threading::WriteHold hold(*this);
    relay(&WindowNodeType::OnSetShowStateEvent, state);
    this->m_properties.m_showState = state;
    Base::OnSetShowStateEvent(state);
    mServerExport.RequestRegionUpdate();
  }
  void OnSetZOrderEvent(unsigned int& windowId, int& zLevel)
  {
    hx::threading::WriteHold hold(*this);
    relay(&WindowNodeType::OnSetZOrderEvent, windowId, zLevel);
    Base::OnSetZOrderEvent(windowId, zLevel);
    mServerExport.RequestRegionUpdate();
  }
  // The region change is reported before the child joins.
  void OnAddChildEvent(NodePtr& child)
  {
    hx::threading::WriteHold hold(*this);
    relay(&WindowNodeType::OnAddChildEvent, child);
    mServerExport.RequestRegionUpdate();
    Base::OnAddChildEvent(child);
    if (child && holdsChild(*child)) connect(*child);
  }
  // An empty list is no change at all, and is not sent on either. Children
  // the merge drops are removed here without a relay of their own: the
  // subscribers drop them from the same list.
  void OnAddChildsEvent(Children& received)
  {
    if (received.empty()) return;
    hx::threading::WriteHold hold(*this);
    relay(&WindowNodeType::OnAddChildsEvent, received);
    mMerging = true;
    Base::OnAddChildsEvent(received);
    mMerging = false;
    for (const NodePtr& child : this->mChildren) connect(*child);
    mServerExport.AddRelativeInvalidRect(this->m_properties.m_windowRegion.GetRgnBox());
  }
  void OnRemoveChildEvent(unsigned int& windowId)
  {
    hx::threading::WriteHold hold(*this);
    if (!mMerging) relay(&WindowNodeType::OnRemoveChildEvent, windowId);
    Base::OnRemoveChildEvent(windowId);
    mServerExport.RequestRegionUpdate();
  }
  void OnClearChildsEvent()
  {
    hx::threading::WriteHold hold(*this);
    relay(&WindowNodeType::OnClearChildsEvent);
    Base::OnClearChildsEvent();
    mServerExport.RequestRegionUpdate();
  }
  void OnSetContentEvent(SmartPtr<WindowContentRMI>& content)
  {
    hx::threading::WriteHold hold(*this);
    relay(&WindowNodeType::OnSetContentEvent, content);
    Base::OnSetContentEvent(content);
    if (this->mContent) this->mContent->ConnectServerEvents(mServerExport, mClientControl);
    mServerExport.RequestRegionUpdate();
  }
  void OnClearContentEvent()
  {
    hx::threading::WriteHold hold(*this);
    relay(&WindowNodeType::OnClearContentEvent);
    Base::OnClearContentEvent();
    mServerExport.RequestRegionUpdate();
  }
  void OnSetSystemWindowStateEvent(const TopLevelWindowInfoType& state, const std::string& title)
  {
    hx::threading::WriteHold hold(*this);
    relay(&WindowNodeType::OnSetSystemWindowStateEvent, state, title);
    Base::OnSetSystemWindowStateEvent(state, title);
  }

  // ---- the manager's passes ----
  // Links this node, its subtree and their contents to the given interface's
  // collector and token and to the bookkeeping.
  void ConnectServerEvents(const ExportInterface& parent, const SmartPtr<SharedClientControl>& control)
  {
    hx::threading::WriteHold hold(*this);
    mServerExport.ConnectEvents(parent);
    mClientControl = control;
    for (const NodePtr& child : this->mChildren) connect(*child);
    if (this->mContent) this->mContent->ConnectServerEvents(mServerExport, mClientControl);
  }

  // The geometry pass, top-down: the parent's absolute origin, the visible
  // region (parent's coordinates), the opaque rectangles collected so far
  // (appended to), the clip region, the fill colour behind the window, the
  // accumulated colour filter and whether the parent exports. Children are
  // handled before the node appends its own rectangle, so a window's covered
  // region holds the windows handled before it.
  void UpdateServerRegion(const hx::Point& parentOrigin, const hx::Region& visible, hx::Rectlist& opaque,
                          const hx::Region& clip, unsigned int fillColor,
                          const applicationsharing::ColorFilterUrpAdapter& filter, bool parentExports)
  {
    hx::threading::WriteHold hold(*this);
    const bool wasExporting = isExporting();
    applicationsharing::ColorFilterUrpAdapter combined(this->m_properties.m_colorFilter);
    combined.AssignCombination(filter);
    const hx::Point origin = parentOrigin + this->m_properties.m_position;
    mServerExport.UpdateVisibleWindowRegion(parentOrigin, visible, hx::Region(opaque), clip, fillColor, combined,
                                            parentExports);
    const bool exporting = isExporting();
    const hx::Region& region = this->m_properties.m_windowRegion;
    const unsigned int fill = this->m_properties.m_fillColor;
    for (const NodePtr& child : this->mChildren)
      asProxy(*child).UpdateServerRegion(origin, region, opaque, clip, fill, combined, exporting);
    if (this->mContent) {
      this->mContent->UpdateServerRegion(origin, region, opaque, clip, fill, combined, exporting);
      return;
    }
    if (!exporting || (combined.offset(hx::ColorFilter::Alpha) & 0xff) != 0) return;
    opaque.push_back(innerRect(region, origin, visible, parentOrigin));
    if (!wasExporting) mServerExport.RequestExport();
  }

  // Passes the broadcast to every child, starting one child later each
  // time, then to the content. The content's result; else the last child's;
  // else 1.
  unsigned int BroadcastDelta(const hx::StatBitArray& added, const hx::StatBitArray* left,
                              const hx::StatBitArray& removed)
  {
    unsigned int result = 1;
    SmartPtr<WindowContentRMI> content;
    {
      hx::threading::ReadHold hold(*this);
      content = this->mContent;
      const std::size_t n = this->mChildren.size();
      if (n > 0) {
        std::uint32_t start = mRoundRobinStart.load();
        if (start >= n) {
          start = 0;
          mRoundRobinStart = 0;
        }
        auto at = this->mChildren.begin();
        std::advance(at, start);
        for (std::size_t i = 0; i < n; ++i) {
          result = asProxy(**at).BroadcastDelta(added, left, removed);
          if (++at == this->mChildren.end()) at = this->mChildren.begin();
        }
        ++mRoundRobinStart;
      }
    }
    if (content)
      result = content->BroadcastDelta(added, const_cast<hx::StatBitArray*>(left), removed) ? 1u : 0u;
    return result;
  }

  // The relay interface's exporting flag, unless the node is hidden.
  bool isExporting() const { return mServerExport.isExporting() && this->m_properties.m_showState != HIDDEN; }
  const ExportInterface& serverExport() const { return mServerExport; }
  const SmartPtr<SharedClientControl>& clientControl() const { return mClientControl; }
  std::uint32_t roundRobinStart() const { return mRoundRobinStart.load(); }

  // The intersection of the largest rectangle inside the window's region
  // (moved to its origin) and the largest one inside the visible region
  // (moved to the parent's origin); empty, never inverted, when they miss.
  static hx::Rect innerRect(const hx::Region& region, const hx::Point& origin, const hx::Region& visible,
                            const hx::Point& parentOrigin)
  {
    hx::Rect a = region.GetLargestIncludedRect();
    hx::Rect b = visible.GetLargestIncludedRect();
    a = hx::Rect(a.left + origin.x, a.top + origin.y, a.right + origin.x, a.bottom + origin.y);
    b = hx::Rect(b.left + parentOrigin.x, b.top + parentOrigin.y, b.right + parentOrigin.x,
                 b.bottom + parentOrigin.y);
    const std::int32_t left = std::max(a.left, b.left);
    const std::int32_t top = std::max(a.top, b.top);
    return hx::Rect(left, top, std::max(std::min(a.right, b.right), left), std::max(std::min(a.bottom, b.bottom), top));
  }

protected:
  ExportInterface mServerExport;
  SmartPtr<SharedClientControl> mClientControl;

private:
  static WindowNodeProxy& asProxy(WindowNodeType& node) { return node; }

  template <class M, class... A>
  void relay(M member, const A&... args)
  {
    this->remoteInvoke(sl::AddressLabel(), member, args...);
  }
  void connect(WindowNodeType& child) { asProxy(child).ConnectServerEvents(mServerExport, mClientControl); }
  bool holdsChild(const WindowNodeType& child) const
  {
    return std::any_of(this->mChildren.begin(), this->mChildren.end(),
                       [&child](const NodePtr& c) { return c.get() == &child; });
  }

  // The index of the child the next broadcast starts with.
  std::atomic<std::uint32_t> mRoundRobinStart{0};
  // Set while the layer below merges a received list of children.
  bool mMerging = false;
};

}  // namespace service
