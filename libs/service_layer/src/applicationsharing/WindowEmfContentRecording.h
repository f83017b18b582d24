#pragma once
// service::WindowEmfContentRecording<P>: layer 4 of the metafile window
// content (P is layer 3), the final class of the chain. The recorder takes
// the tiles as the content's subscriber; this layer only asks the
// recording side for an export whenever the peer sends an event, and keeps
// the window's geometry for it.
//
// Threads: the events arrive on the RPC server's thread; the window node
// calls the region operation under its own lock.
#include "applicationsharing/EmfTile.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowEmfContentSupport.h"
#include "threading/ReaderWriterHolds.h"

#include <string>

namespace service {

template <class P>
class WindowEmfContentRecording : public P {
  SL_EXTERNIZABLE_CLASS(WindowEmfContentRecording)
  SL_CREATABLE_CLASS(WindowEmfContentRecording)

public:
  using SlBaseClass = P;
  using Final = typename P::Final;

  static void reflectClass(sl::ClassRecipe<WindowEmfContentRecording>& recipe)
  {
    bmp_content::describeLayer(recipe.record(), "ThisType", "WindowEmfContentClient", sl::IS_CLIENT);
  }

  WindowEmfContentRecording() = default;
  explicit WindowEmfContentRecording(const std::string& path) : P(path) {}

  bool HasRecordingAbilities() const override { return true; }
  void ConnectRecordingEvents(const ExportInterface& node) override
  {
    hx::threading::WriteHold hold(*this);
    mRecordingExport.ConnectEvents(node);
  }
  void UpdateRecordingRegion(const hx::Point& position, const hx::Region& window, hx::Region& covered,
                             const hx::Region& screen, unsigned int fillColor,
                             const applicationsharing::ColorFilterUrpAdapter& filter, bool visible) override
  {
    hx::threading::WriteHold hold(*this);
    mRecordingExport.UpdateVisibleWindowRegion(position, window, covered, screen, fillColor, filter, visible);
  }

  void OnAddEmfEvent(int id, EmfTile& tile)
  {
    P::OnAddEmfEvent(id, tile);
    requestExport();
  }
  void OnEraseEmfEvent(int id)
  {
    P::OnEraseEmfEvent(id);
    requestExport();
  }
  void OnPushBackEmfRecordEvent(int id, hx::mem::MemoryAtomList& record)
  {
    P::OnPushBackEmfRecordEvent(id, record);
    requestExport();
  }
  void OnRemoveEmfRecordEvent(int id, unsigned int index)
  {
    P::OnRemoveEmfRecordEvent(id, index);
    requestExport();
  }

  ExportInterface mRecordingExport;

private:
  void requestExport()
  {
    hx::threading::ReadHold hold(*this);
    mRecordingExport.RequestExport();
  }
};

}  // namespace service
