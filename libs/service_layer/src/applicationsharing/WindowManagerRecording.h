#pragma once
// service::WindowManagerRecording<B>: the recording layer of the window
// manager, the top of its layer chain (B is the painting layer, or the
// relay in a store without painting). It makes the manager recordable: the
// remote-interface layer then hands its recordable-stream part to the
// session recorder, which subscribes like any other subscriber and so gets
// the relay's replay of the whole tree and then every event.
//
// Beside the painting collection it keeps a recording collection (collector,
// validity token, root interface) to which the nodes and contents link
// their recording interfaces; the desktop events report to it. Nothing in
// the program reads it: the recorder takes its data through the
// subscription.
//
// Threads: the desktop events take the manager's re-entrant write lock.
#include "applicationsharing/ChangeCollector.h"
#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowBmpContentSupport.h"
#include "applicationsharing/WindowNodeRecording.h"
#include "applicationsharing/WindowTreeSlots.h"
#include "threading/ReaderWriterHolds.h"

#include <string>

namespace service {

template <class B>
class WindowManagerRecording : public B {
  SL_EXTERNIZABLE_CLASS(WindowManagerRecording)
  SL_CREATABLE_CLASS(WindowManagerRecording)

public:
  using SlBaseClass = B;
  using typename B::NodePtr;
  using typename B::WindowNodeType;

  static constexpr std::uint32_t cDestroyedMark = 0x100000;

  static constexpr int cReflectionLine = __LINE__ + 1;
  static void reflectClass(sl::ClassRecipe<WindowManagerRecording>& recipe)
  {
    bmp_content::describeLayer(recipe.record(), "ThisType", "WindowManagerClient", sl::IS_CLIENT);
    window_tree::declareAt(recipe.record(), "WindowManagerRecording", cReflectionLine);
  }

  WindowManagerRecording() { constructed(); }
  explicit WindowManagerRecording(const std::string& path) : B(path) { constructed(); }
  ~WindowManagerRecording() override
  {
    this->addLifeCycleMark(hx::LifeCycleState(cDestroyedMark));
    mRecordingValidity->invalidate();
    hx::delegate::CallBack::disconnect_all();
  }

  bool HasRecordingAbilities() const override { return true; }

  void OnSelectDesktopEvent(const std::string& name)
  {
    hx::threading::WriteHold hold(*this);
    const std::string previous = this->mSelectedDesktop;
    B::OnSelectDesktopEvent(name);
    if (this->mSelectedDesktop == previous) return;
    if (previous != B::cInvalidDesktop) {
      const auto found = this->mDesktops.find(previous);
      if (found != this->mDesktops.end() && found->second.node) recordingPass(*found->second.node);
    }
    mRecordingRoot.RequestRegionUpdate();
  }
  void OnAddDesktopEvent(const std::string& name, NodePtr& node, bool flag, unsigned int number)
  {
    hx::threading::WriteHold hold(*this);
    if (name != B::cInvalidDesktop && this->mDesktops.count(name) == 0) mRecordingRoot.RequestExport();
    B::OnAddDesktopEvent(name, node, flag, number);
    if (node) node->ConnectRecordingEvents(mRecordingRoot);
    if (this->mSelectedDesktop == name) mRecordingRoot.RequestRegionUpdate();
  }
  void OnRemoveDesktopEvent(std::string& name)
  {
    hx::threading::WriteHold hold(*this);
    const std::string previous = this->mSelectedDesktop;
    B::OnRemoveDesktopEvent(name);
    if (this->mSelectedDesktop != previous) mRecordingRoot.RequestRegionUpdate();
  }

  ExportInterface::ChangeCollector& recordingCollector() { return mRecordingCollector; }
  ExportInterface& recordingRoot() { return mRecordingRoot; }

private:
  void constructed()
  {
    mRecordingValidity = new ExportInterface::IsValid;
    mRecordingRoot = ExportInterface(&mRecordingCollector, mRecordingValidity);
    mRecordingRoot.setExporting(true);
  }

  // The pass of a desktop that is deselected: its own position as stored,
  // exporting off.
  void recordingPass(WindowNodeType& root)
  {
    hx::Point position;
    hx::Region region;
    {
      hx::threading::ReadHold hold(root);
      position = root.m_properties.m_position;
      region = root.m_properties.m_windowRegion;
    }
    hx::Region covered;
    const applicationsharing::ColorFilterUrpAdapter neutral;
    root.UpdateRecordingRegion(position, region, covered, region, 0, neutral, false);
  }

  ExportInterface::ChangeCollector mRecordingCollector;
  SmartPtr<ExportInterface::IsValid> mRecordingValidity;
  ExportInterface mRecordingRoot;
};

}  // namespace service
