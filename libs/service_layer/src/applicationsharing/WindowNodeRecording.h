#pragma once
// service::WindowNodeRecording<B>: the recording layer of a window node, the
// top of the node's layer chain (B is the painting layer, or the relay in a
// store without painting). Every event of the node enters here and goes
// down first; then this layer reports to the node's recording interface,
// which links the node, its subtree and its contents to the manager's
// recording collection.
//
// The manager runs the recording pass only when a desktop is deselected,
// with exporting off, so a node's recording interface never exports and
// its reports are dropped; the session recorder takes its data as a
// subscriber of the manager instead.
//
// Positions add up along the tree in this pass (as in the relay's pass).
//
// Threads: events take the node's write lock (the removal of a child takes
// none of its own: the layer below locks for the change and the report runs
// without it); connect and the pass take the read lock.
#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowBmpContentSupport.h"
#include "applicationsharing/WindowTreeSlots.h"
#include "graphic/ColorFilter.h"
#include "graphic/Region.h"
#include "threading/ReaderWriterHolds.h"

#include <cstdint>

namespace service {

template <class B>
class WindowNodeRecording : public B {
  SL_EXTERNIZABLE_CLASS(WindowNodeRecording)
  SL_CREATABLE_CLASS(WindowNodeRecording)

public:
  using SlBaseClass = B;
  using typename B::Children;
  using typename B::NodePtr;
  using typename B::WindowNodeType;

  static constexpr int cReflectionLine = __LINE__ + 1;
  static void reflectClass(sl::ClassRecipe<WindowNodeRecording>& recipe)
  {
    bmp_content::describeLayer(recipe.record(), "ThisType", "WindowNodeClient", sl::IS_CLIENT);
    window_tree::declareAt(recipe.record(), "WindowNodeRecording", cReflectionLine);
  }

  WindowNodeRecording() = default;
  explicit WindowNodeRecording(const std::string& path) : B(path) {}
  ~WindowNodeRecording() override { this->addLifeCycleMark(hx::LifeCycleState(0x80000)); }

  // Links the subtree (last child first), the content and then this node
  // to a manager's recording root interface.
  void ConnectRecordingEvents(ExportInterface& root)
  {
    hx::threading::ReadHold hold(*this);
    for (auto it = this->mChildren.rbegin(); it != this->mChildren.rend(); ++it)
      asRecording(**it).ConnectRecordingEvents(root);
    if (this->mContent) this->mContent->ConnectRecordingEvents(root);
    mRecordingExport.ConnectEvents(root);
  }

  // The recording pass: the parent's origin, visible region, covered region
  // (extended), clip, fill colour, filter and exporting flag.
  void UpdateRecordingRegion(const hx::Point& origin, const hx::Region& visible, hx::Region& covered,
                             const hx::Region& clip, std::uint32_t fillColor,
                             const applicationsharing::ColorFilterUrpAdapter& filter, bool exporting)
  {
    hx::threading::ReadHold hold(*this);
    mRecordingExport.UpdateVisibleWindowRegion(origin, visible, covered, clip, fillColor, filter, exporting);
    const hx::Point corner = origin + this->m_properties.m_position;
    const hx::Region& window = this->m_properties.m_windowRegion;
    const std::uint32_t fill = this->m_properties.m_fillColor;
    const bool shown = this->m_properties.m_showState != HIDDEN;
    const bool passOn = mRecordingExport.isExporting() && shown;
    for (auto it = this->mChildren.rbegin(); it != this->mChildren.rend(); ++it)
      asRecording(**it).UpdateRecordingRegion(corner, window, covered, clip, fill, filter, passOn);
    if (this->mContent) {
      this->mContent->UpdateRecordingRegion(corner, window, covered, clip, fill, filter, passOn);
    } else if (passOn && transparency() == 0) {
      hx::Region own(window);
      own.OffsetRgn(corner);
      hx::Region seen(visible);
      seen.OffsetRgn(origin);
      own.AssignIntersect(seen);
      covered.AssignUnion(own);
    }
  }

  // ---- events: the layers below first, then the recording interface ----
  void OnSetShowStateEvent(SHOW_STATE state)
  {
    hx::threading::WriteHold hold(*this);
    const bool wasHidden = this->m_properties.m_showState == HIDDEN;
    B::OnSetShowStateEvent(state);
    if (wasHidden != (this->m_properties.m_showState == HIDDEN)) mRecordingExport.RequestRegionUpdate();
    mRecordingExport.RequestExport();
  }
  void OnMoveEvent(hx::Point& position)
  {
    hx::threading::WriteHold hold(*this);
    B::OnMoveEvent(position);
    mRecordingExport.RequestRegionUpdate();
  }
  void OnSetColorFilterEvent(applicationsharing::ColorFilterUrpAdapter& filter)
  {
    hx::threading::WriteHold hold(*this);
    const bool same = this->m_properties.m_colorFilter.equals(filter);
    const unsigned char before = transparency();
    B::OnSetColorFilterEvent(filter);
    if (!same) mRecordingExport.RequestExport();
    if ((before != 0) != (transparency() != 0)) mRecordingExport.RequestRegionUpdate();
  }
  void OnSetRegionEvent(hx::Region& region)
  {
    hx::threading::WriteHold hold(*this);
    B::OnSetRegionEvent(region);
    mRecordingExport.RequestRegionUpdate();
  }
  void OnSetFillColorEvent(unsigned int& color)
  {
    hx::threading::WriteHold hold(*this);
    B::OnSetFillColorEvent(color);
    mRecordingExport.RequestExport();
  }
  void OnSetZOrderEvent(unsigned int& windowId, int& zLevel)
  {
    hx::threading::WriteHold hold(*this);
    B::OnSetZOrderEvent(windowId, zLevel);
    mRecordingExport.RequestRegionUpdate();
  }
  void OnAddChildEvent(NodePtr& child)
  {
    hx::threading::WriteHold hold(*this);
    B::OnAddChildEvent(child);
    if (child && holdsChild(*child)) asRecording(*child).ConnectRecordingEvents(mRecordingExport);
    mRecordingExport.RequestRegionUpdate();
  }
  void OnAddChildsEvent(Children& received)
  {
    if (received.empty()) return;
    hx::threading::WriteHold hold(*this);
    B::OnAddChildsEvent(received);
    for (const NodePtr& child : received)
      if (child && holdsChild(*child)) asRecording(*child).ConnectRecordingEvents(mRecordingExport);
    mRecordingExport.RequestRegionUpdate();
  }
  void OnRemoveChildEvent(unsigned int& windowId)
  {
    B::OnRemoveChildEvent(windowId);
    mRecordingExport.RequestRegionUpdate();
  }
  void OnClearChildsEvent()
  {
    hx::threading::WriteHold hold(*this);
    B::OnClearChildsEvent();
    mRecordingExport.RequestRegionUpdate();
  }
  void OnSetContentEvent(SmartPtr<WindowContentRMI>& content)
  {
    hx::threading::WriteHold hold(*this);
    B::OnSetContentEvent(content);
    if (this->mContent) this->mContent->ConnectRecordingEvents(mRecordingExport);
    mRecordingExport.RequestExport();
  }
  void OnClearContentEvent()
  {
    hx::threading::WriteHold hold(*this);
    B::OnClearContentEvent();
    mRecordingExport.RequestExport();
  }

  const ExportInterface& recordingExport() const { return mRecordingExport; }

protected:
  ExportInterface mRecordingExport;

private:
  static WindowNodeRecording& asRecording(WindowNodeType& node) { return node; }
  unsigned char transparency() const
  {
    return static_cast<unsigned char>(this->m_properties.m_colorFilter.offset(hx::ColorFilter::Alpha) & 0xff);
  }
  bool holdsChild(const WindowNodeType& child) const
  {
    for (const NodePtr& c : this->mChildren)
      if (c.get() == &child) return true;
    return false;
  }
};

}  // namespace service
