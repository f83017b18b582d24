#pragma once
// service::WindowNodePainting<B>: the painting layer of a window node (B is
// the relay layer). For the manager's painting layer it
// - computes in one pass over a desktop's tree where each window is drawn
//   and what of it lies hidden behind opaque windows in front of it
//   (UpdatePaintingRegion);
// - paints the tree into an image, back to front, each window clipped to
//   what is visible of it (Paint); contents paint their own pixels, windows
//   without one are filled with their fill colour;
// - turns every change of the node into invalid rectangles and region-change
//   reports on the manager's painting collector.
//
// Positions: this pass treats every node's position as an offset from the
// pass origin (children get the same origin as their parent, not the
// parent's corner), while the relay and recording passes add positions
// along the tree. The two agree wherever a node with children lies at (0, 0).
//
// Colour filter and fill colour events are relayed to the node's own
// subscribers by this layer itself; the relay layer has no version of them.
//
// A node not linked to a manager (or whose manager is gone) changes only
// itself: its interface drops every report.
//
// Threads: events take the node's write lock; the pass and Paint take the
// read lock, normally on the main thread inside the manager's flush while
// the manager's write lock is held. A node locks only itself and then calls
// into its children, so locks are taken from the root downwards. Paint
// passes over a child whose box from the last pass misses the clip without
// locking it; a region event between pass and paint makes the child be
// looked at under its lock again.
#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowBmpContentSupport.h"
#include "applicationsharing/WindowNodeProxy.h"
#include "graphic/Bitmap.h"
#include "graphic/ColorFilter.h"
#include "graphic/Region.h"
#include "threading/ReaderWriterHolds.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>

namespace service {

template <class B>
class WindowNodePainting : public B {
  SL_EXTERNIZABLE_CLASS(WindowNodePainting)
  SL_CREATABLE_CLASS(WindowNodePainting)

public:
  using SlBaseClass = B;
  using typename B::Children;
  using typename B::NodePtr;
  using typename B::WindowNodeType;

  static constexpr int cReflectionLine = __LINE__ + 1;
  static void reflectClass(sl::ClassRecipe<WindowNodePainting>& recipe)
  {
    bmp_content::describeLayer(recipe.record(), "ThisType", "WindowNodeClient", sl::IS_CLIENT);
    window_tree::declareAt(recipe.record(), "WindowNodePainting", cReflectionLine);
  }

  WindowNodePainting() = default;
  explicit WindowNodePainting(const std::string& path) : B(path) {}
  ~WindowNodePainting() override { this->addLifeCycleMark(hx::LifeCycleState(0x40000)); }

  // ---- the manager's passes ----
  // Links this node, its subtree and its content to a manager's painting
  // root interface (its collector and token).
  void ConnectPaintingEvents(ExportInterface& root)
  {
    hx::threading::WriteHold hold(*this);
    mPaintingExport.ConnectEvents(root);
    for (const NodePtr& child : this->mChildren) asPainting(*child).ConnectPaintingEvents(root);
    if (this->mContent) this->mContent->ConnectPaintingEvents(root);
  }

  // The geometry pass of this node and its subtree: the pass origin, the
  // visible region, what is opaque in front so far (read and extended), the
  // clip region, the fill colour behind, the filter so far and whether the
  // parent is painted.
  void UpdatePaintingRegion(const hx::Point& origin, const hx::Region& visible, hx::Region& covered,
                            const hx::Region& clip, std::uint32_t fillColor,
                            const applicationsharing::ColorFilterUrpAdapter& filter, bool exporting)
  {
    hx::threading::ReadHold hold(*this);
    const bool wasPainted = isPainted();
    applicationsharing::ColorFilterUrpAdapter combined(this->m_properties.m_colorFilter);
    combined.AssignCombination(filter);
    const hx::Point corner = origin + this->m_properties.m_position;
    const hx::Region& window = this->m_properties.m_windowRegion;
    hx::Region absolute(window);
    absolute.OffsetRgn(corner);
    mPassBox = absolute.GetRgnBox();
    mPassBoxHolds.store(true, std::memory_order_relaxed);
    const std::uint32_t fill = this->m_properties.m_fillColor;
    const bool shown = this->m_properties.m_showState != HIDDEN;
    // A window is painted only inside its parent, and the parent inside its
    // own: what it hides behind it is what is seen of it, never the part
    // outside an ancestor, which would then be painted by nobody.
    hx::Region seen(absolute);
    seen.AssignIntersect(visible);
    // Front to back, so each child finds what lies in front of it.
    for (auto it = this->mChildren.rbegin(); it != this->mChildren.rend(); ++it)
      asPainting(**it).UpdatePaintingRegion(origin, seen, covered, clip, fill, combined, exporting && shown);
    mPaintingExport.UpdateVisibleWindowRegion(corner, visible, covered, clip, fillColor, combined, exporting);
    const bool painted = isPainted();
    if (this->mContent) {
      hx::Region hidden(covered);
      this->mContent->UpdatePaintingRegion(corner, window, hidden, clip, fill, combined, painted);
      hidden.AssignIntersect(seen);
      covered.AssignUnion(hidden);
    } else if (painted && !isTransparent()) {
      // One rectangle per window keeps the covered region simple.
      const hx::Rect inner = seen.GetLargestIncludedRect();
      if (!inner.isEmpty()) covered.AssignUnion(hx::Region(inner));
    }
    if (painted && !wasPainted) mPaintingExport.AddInvalidRegion(absolute);
  }

  // Paints this node and its subtree into the image within its current clip
  // (an image without a clip gets nothing). showUpdates goes on to the
  // contents unchanged.
  void Paint(hx::Bitmap& image, bool showUpdates)
  {
    hx::threading::ReadHold hold(*this);
    if (!isPainted()) return;
    const hx::Region& clip = image.GetClipping();
    if (clip.NumRects() == 0) return;
    const hx::Point corner = mPaintingExport.position();
    // Neither the window nor its subtree paints outside the window's box, so
    // a window off the clip costs no region work (a small change passes most
    // windows of a desktop).
    if (missesClip(corner, clip.GetRgnBox())) return;
    hx::Region inside(this->m_properties.m_windowRegion);
    inside.OffsetRgn(corner);
    const hx::Rect box = inside.GetRgnBox();
    inside.AssignIntersect(clip);
    if (inside.NumRects() == 0) return;
    // Clipped first: the covered region of a deep stack has many boxes, the
    // window's part of a small change only a few.
    hx::Region own(inside);
    own.AssignSubtract(mPaintingExport.coveredRegion());
    if (own.NumRects() != 0) {
      const bmp_content::SavedClipping saved(image);
      image.SetClipping(own);
      if (this->m_properties.m_showState == SHOW_CONTENT && this->mContent) {
        this->mContent->Paint(image, showUpdates);
      } else {
        const std::uint32_t fill = this->m_properties.m_fillColor;
        if (isTransparent()) {
          image.FillTransparentRect(box, transparency(), fill);
        } else {
          image.FillRect(box, hx::RGBQUAD(fill & 0x00FFFFFFu));
        }
      }
    }
    if (this->mChildren.empty()) return;
    const bmp_content::SavedClipping saved(image);
    image.SetClipping(inside);
    const hx::Rect clipBox = inside.GetRgnBox();
    for (const NodePtr& child : this->mChildren) {
      WindowNodePainting& painting = asPainting(*child);
      // Passed over without taking the child's lock, which costs more than
      // the look itself when a small change meets few of many windows.
      if (painting.missedByPass(clipBox)) continue;
      painting.Paint(image, showUpdates);
    }
  }

  // ---- events ----
  void OnSetShowStateEvent(SHOW_STATE state)
  {
    hx::threading::WriteHold hold(*this);
    B::OnSetShowStateEvent(state);
    invalidateBox();
    mPaintingExport.RequestRegionUpdate();
  }
  void OnMoveEvent(hx::Point& position)
  {
    hx::threading::WriteHold hold(*this);
    const hx::Rect box = this->m_properties.m_windowRegion.GetRgnBox();
    const hx::Point corner = mPaintingExport.position();
    const hx::Point old = this->m_properties.m_position;
    B::OnMoveEvent(position);
    mPaintingExport.AddInvalidRect(moved(box, corner));
    mPaintingExport.AddInvalidRect(moved(box, corner + (position - old)));
    mPaintingExport.RequestRegionUpdate();
  }
  void OnSetColorFilterEvent(applicationsharing::ColorFilterUrpAdapter& filter)
  {
    hx::threading::WriteHold hold(*this);
    const bool wasTransparent = isTransparent();
    const bool same = this->m_properties.m_colorFilter.equals(filter);
    this->remoteInvoke(sl::AddressLabel(), &WindowNodeType::OnSetColorFilterEvent, filter);
    static_cast<hx::ColorFilter&>(this->m_properties.m_colorFilter) = filter;
    const bool transparencyChanged = wasTransparent != isTransparent();
    if (transparencyChanged) this->mServerExport.RequestRegionUpdate();
    if (!same) invalidateBox();
    if (transparencyChanged) mPaintingExport.RequestRegionUpdate();
  }
  void OnSetRegionEvent(hx::Region& region)
  {
    hx::threading::WriteHold hold(*this);
    mPassBoxHolds.store(false, std::memory_order_relaxed);
    const hx::Rect old = this->m_properties.m_windowRegion.GetRgnBox();
    B::OnSetRegionEvent(region);
    mPaintingExport.AddRelativeInvalidRect(old);
    mPaintingExport.AddRelativeInvalidRect(region.GetRgnBox());
    mPaintingExport.RequestRegionUpdate();
  }
  void OnSetFillColorEvent(unsigned int& color)
  {
    hx::threading::WriteHold hold(*this);
    this->remoteInvoke(sl::AddressLabel(), &WindowNodeType::OnSetFillColorEvent, color);
    this->m_properties.m_fillColor = color;
    invalidateBox();
  }
  void OnSetZOrderEvent(unsigned int& windowId, int& zLevel)
  {
    hx::threading::WriteHold hold(*this);
    B::OnSetZOrderEvent(windowId, zLevel);
    invalidateBox();
    mPaintingExport.RequestRegionUpdate();
  }
  void OnAddChildEvent(NodePtr& child)
  {
    hx::threading::WriteHold hold(*this);
    B::OnAddChildEvent(child);
    if (!child || !holdsChild(*child)) return;
    asPainting(*child).ConnectPaintingEvents(mPaintingExport);
    hx::Rect box;
    hx::Point offset;
    {
      hx::threading::ReadHold childHold(*child);
      box = child->m_properties.m_windowRegion.GetRgnBox();
      offset = child->m_properties.m_position - this->m_properties.m_position;
    }
    mPaintingExport.AddRelativeInvalidRect(moved(box, offset));
    mPaintingExport.RequestRegionUpdate();
  }
  // An empty list is no change and is not relayed.
  void OnAddChildsEvent(Children& received)
  {
    if (received.empty()) return;
    hx::threading::WriteHold hold(*this);
    B::OnAddChildsEvent(received);
    // Only children the layers below took are walked.
    for (const NodePtr& child : received)
      if (child && holdsChild(*child)) asPainting(*child).ConnectPaintingEvents(mPaintingExport);
    invalidateBox();
    mPaintingExport.RequestRegionUpdate();
  }
  // An id no child has changes nothing and is not relayed.
  void OnRemoveChildEvent(unsigned int& windowId)
  {
    hx::threading::WriteHold hold(*this);
    NodePtr removed;
    for (const NodePtr& child : this->mChildren)
      if (child->m_properties.mWindowId == windowId) {
        removed = child;
        break;
      }
    if (!removed) return;
    const hx::Rect box = removed->m_properties.m_windowRegion.GetRgnBox();
    B::OnRemoveChildEvent(windowId);
    if (box.isEmpty()) return;
    ExportInterface& gone = asPainting(*removed).mPaintingExport;
    gone.AddRelativeInvalidRect(box);
    gone.RequestRegionUpdate();
  }
  void OnClearChildsEvent()
  {
    hx::threading::WriteHold hold(*this);
    B::OnClearChildsEvent();
    invalidateBox();
    mPaintingExport.RequestRegionUpdate();
  }
  void OnSetContentEvent(SmartPtr<WindowContentRMI>& content)
  {
    hx::threading::WriteHold hold(*this);
    B::OnSetContentEvent(content);
    if (this->mContent) this->mContent->ConnectPaintingEvents(mPaintingExport);
    invalidateBox();
    mPaintingExport.RequestRegionUpdate();
  }
  void OnClearContentEvent()
  {
    hx::threading::WriteHold hold(*this);
    B::OnClearContentEvent();
    invalidateBox();
    mPaintingExport.RequestRegionUpdate();
  }

  // Painting interface exporting and the node not hidden.
  bool isPainted() const { return mPaintingExport.isExporting() && this->m_properties.m_showState != HIDDEN; }
  // The transparency byte (low byte of the alpha offset) of the node's own
  // filter; not zero makes the node transparent.
  unsigned char transparency() const
  {
    return static_cast<unsigned char>(this->m_properties.m_colorFilter.offset(hx::ColorFilter::Alpha) & 0xff);
  }
  bool isTransparent() const { return transparency() != 0; }
  const ExportInterface& paintingExport() const { return mPaintingExport; }

protected:
  ExportInterface mPaintingExport;

  // Whether the window's box as the last geometry pass placed it lies wholly
  // outside the clip box; false when no pass placed it since its region
  // changed. The window and its subtree paint only inside that box. Read by
  // the parent's Paint without this node's lock: the box is written only by
  // the pass, and the pass and Paint both run under the manager's write
  // lock; a region event only clears the flag.
  bool missedByPass(const hx::Rect& clip) const
  {
    if (!mPassBoxHolds.load(std::memory_order_relaxed)) return false;
    const hx::Rect& box = mPassBox;
    return box.isEmpty() || box.right <= clip.left || clip.right <= box.left || box.bottom <= clip.top ||
           clip.bottom <= box.top;
  }

private:
  hx::Rect mPassBox;
  std::atomic<bool> mPassBoxHolds{false};

  static WindowNodePainting& asPainting(WindowNodeType& node) { return node; }
  // Whether the window's box, placed at the corner, lies wholly outside the
  // clip's box. A box that would wrap around the 32-bit range is never
  // passed over here: its region's own arithmetic decides.
  bool missesClip(const hx::Point& corner, const hx::Rect& clip) const
  {
    const hx::Rect box = this->m_properties.m_windowRegion.GetRgnBox();
    if (box.isEmpty()) return true;
    const std::int64_t left = std::int64_t{box.left} + corner.x, right = std::int64_t{box.right} + corner.x;
    const std::int64_t top = std::int64_t{box.top} + corner.y, bottom = std::int64_t{box.bottom} + corner.y;
    if (left < INT32_MIN || right > INT32_MAX || top < INT32_MIN || bottom > INT32_MAX) return false;
    return right <= clip.left || clip.right <= left || bottom <= clip.top || clip.bottom <= top;
  }
  static hx::Rect moved(const hx::Rect& r, const hx::Point& d)
  {
    return hx::Rect(r.left + d.x, r.top + d.y, r.right + d.x, r.bottom + d.y);
  }
  void invalidateBox() { mPaintingExport.AddRelativeInvalidRect(this->m_properties.m_windowRegion.GetRgnBox()); }
  bool holdsChild(const WindowNodeType& child) const
  {
    return std::any_of(this->mChildren.begin(), this->mChildren.end(),
                       [&child](const NodePtr& c) { return c.get() == &child; });
  }
};

}  // namespace service
