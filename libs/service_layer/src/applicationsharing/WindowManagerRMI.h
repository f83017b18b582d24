#pragma once
// service::WindowManagerRMI<S>: the remote-interface layer of the window
// manager, the root of a shared screen. It keeps what the peer tells about
// the screen as a whole: the desktops by name (each a window node) and the
// selected one, the physical monitors, the view region and whether output
// is locked, and carries the manager's event table. It also answers the
// monitor and view queries of LocalWindowManagerInterface.
//
// S is the type store: S::WindowManagerType names the final class of the
// manager's layer chain and S::WindowNodeType that of the nodes. The event
// entries are bound to the final class, and removals go through it, so
// every layer sees every change.
//
// Bad input from a peer: an unknown desktop name to select is logged and
// ignored, an unknown one to remove ignored; an empty desktop node (refused
// while it was read) adds nothing.
//
// Threads: bound to the constructing thread. Each event takes the object's
// write lock for its change; the monitor and view events release it before
// they send and emit, so receivers of the changed-view signal may lock the
// object again. equals takes both objects' read locks, this one's first.
#include "applicationsharing/LocalWindowManagerInterface.h"
#include "applicationsharing/WindowBmpContentSupport.h"
#include "applicationsharing/WindowNodeRMI.h"
#include "applicationsharing/WindowTreeSlots.h"
#include "log/FullLog.h"
#include "policies/SingleThreadPolicy.h"
#include "recording/RecordingStreamSourceBase.h"
#include "threading/ReaderWriterHolds.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace service {

template <class S>
class WindowManagerRMI : public recording::RecordingStreamSourceBase<LocalWindowManagerInterface>,
                         public hx::SingleThreadPolicy {
  SL_EXTERNIZABLE_CLASS(WindowManagerRMI)
  SL_CREATABLE_CLASS(WindowManagerRMI)

public:
  using SlBaseClass = LocalWindowManagerInterface;
  using WindowManagerType = typename S::WindowManagerType;
  using WindowNodeType = typename S::WindowNodeType;
  using NodePtr = SmartPtr<WindowNodeType>;

  // A desktop: its node and the background the peer gave (with the flag
  // set the painting takes the picture's most frequent colour, else the
  // number is the colour); kept as received for the relay.
  struct Desktop {
    NodePtr node;
    bool flag = false;
    std::uint32_t number = 0;
  };
  using Desktops = std::map<std::string, Desktop>;

  // The selection while no desktop is selected.
  static constexpr const char* cInvalidDesktop = "NorvaleInvalidDesktop";

  static constexpr int cReflectionLine = __LINE__ + 1;
  static void reflectClass(sl::ClassRecipe<WindowManagerRMI>& recipe)
  {
    using Final = WindowManagerType;
    sl::TypeInfo* record = recipe.record();
    bmp_content::describeLayer(record, "WindowManagerRMI", "WindowManagerRMI", sl::IS_INTERFACE);
    window_tree::declareAt(record, "WindowManagerRMI", cReflectionLine);
    constexpr int event = sl::METHOD_EVENT;
    window_tree::addMethod(recipe, "WindowManagerType::OnSelectDesktopEvent", event, &Final::OnSelectDesktopEvent, 1);
    window_tree::addMethod(recipe, "WindowManagerType::OnAddDesktopEvent", event, &Final::OnAddDesktopEvent, 1);
    window_tree::addMethod(recipe, "WindowManagerType::OnRemoveDesktopEvent", event, &Final::OnRemoveDesktopEvent, 5);
    window_tree::addMethod(recipe, "WindowManagerType::OnLockOutputEvent", event, &Final::OnLockOutputEvent, 1);
    window_tree::addMethod(recipe, "WindowManagerType::onChangeResolutionEvent", event,
                           &Final::onChangeResolutionEvent, 1);
    window_tree::addMethod(recipe, "WindowManagerType::onChangeViewRegion", event, &Final::onChangeViewRegion, 1);
    // The virtual operation, so that the most-derived override answers.
    window_tree::addMethod(recipe, "WindowManagerType::getRecordingStreamSourceLCI", sl::METHOD_PRIVATE,
                           &WindowManagerRMI::getRecordingStreamSourceLCI, 0);
    recipe.property("mPhysicallyMonitors", &WindowManagerRMI::mPhysicallyMonitors);
    recipe.property("mViewRegion", &WindowManagerRMI::mViewRegion);
  }

  WindowManagerRMI() { constructed(); }
  explicit WindowManagerRMI(const std::string& path) : RecordingStreamSourceBase(path) { constructed(); }
  ~WindowManagerRMI() override
  {
    this->addLifeCycleMark(hx::LifeCycleState(0x100000));
    hx::delegate::CallBack::disconnect_all();
  }

  // ---- events: this layer's versions ----
  void OnSelectDesktopEvent(const std::string& name)
  {
    hx::threading::WriteHold hold(*this);
    if (name != cInvalidDesktop && mDesktops.count(name) == 0) {
      HX_LOG(hx::LogError) << "OnSelectDesktopEvent failed for '" << name << "'";
      return;
    }
    mSelectedDesktop = name;
  }
  // An entry of that name is overwritten; the selection stays.
  void OnAddDesktopEvent(const std::string& name, NodePtr& node, bool flag, unsigned int number)
  {
    // An empty node was refused while it was read. (A node's depth is
    // bounded by the nodes themselves; the manager adds no level.)
    if (!node) return;
    hx::threading::WriteHold hold(*this);
    Desktop& desktop = mDesktops[name];
    desktop.node = node;
    desktop.flag = flag;
    desktop.number = number;
  }
  // The selection goes to the first remaining name, or to none.
  void OnRemoveDesktopEvent(std::string& name)
  {
    hx::threading::WriteHold hold(*this);
    const auto found = mDesktops.find(name);
    if (found == mDesktops.end()) return;
    mDesktops.erase(found);
    mSelectedDesktop = mDesktops.empty() ? std::string(cInvalidDesktop) : mDesktops.begin()->first;
  }
  void OnLockOutputEvent(bool& locked)
  {
    hx::threading::WriteHold hold(*this);
    mOutputLocked = locked;
  }
  // The list is kept unless it differs (empty rectangles count as equal);
  // the event goes on and the signal is emitted either way.
  void onChangeResolutionEvent(const std::vector<hx::Rect>& monitors)
  {
    {
      hx::threading::WriteHold hold(*this);
      if (!sameMonitors(monitors, mPhysicallyMonitors)) mPhysicallyMonitors = monitors;
    }
    this->remoteInvoke(sl::AddressLabel(), &WindowManagerType::onChangeResolutionEvent, monitors);
    mChangedViewEvent();
  }
  void onChangeViewRegion(const hx::Region& region)
  {
    {
      hx::threading::WriteHold hold(*this);
      if (!region.equals(mViewRegion)) mViewRegion = region;
    }
    this->remoteInvoke(sl::AddressLabel(), &WindowManagerType::onChangeViewRegion, region);
    mChangedViewEvent();
  }

  // The stream-source part only where the class records.
  void getRecordingStreamSourceLCI(recording::RecordingStreamSourceLCI** out) override
  {
    if (out == nullptr) return;
    *out = this->HasRecordingAbilities() ? static_cast<recording::RecordingStreamSourceLCI*>(this) : nullptr;
  }

  // Every desktop, removed through the top layer in ascending name order.
  void removeDesktops()
  {
    hx::threading::WriteHold hold(*this);
    const Desktops copy = mDesktops;
    for (const auto& entry : copy) {
      std::string name = entry.first;
      static_cast<WindowManagerType*>(this)->OnRemoveDesktopEvent(name);
    }
  }

  // Same selection and desktops of equal names and equal trees, in order.
  bool equals(const LocalWindowManagerInterface& other) const override
  {
    const auto* manager = dynamic_cast<const WindowManagerRMI*>(&other);
    if (manager == nullptr) return false;
    hx::threading::ReadHold mine(*this);
    hx::threading::ReadHold theirs(*manager);
    if (mSelectedDesktop != manager->mSelectedDesktop || mDesktops.size() != manager->mDesktops.size()) return false;
    for (auto a = mDesktops.begin(), b = manager->mDesktops.begin(); a != mDesktops.end(); ++a, ++b) {
      if (a->first != b->first || !a->second.node || !b->second.node) return false;
      const WindowNodeRMI<S>& node = *a->second.node;
      if (!node.equals(*b->second.node)) return false;
    }
    return true;
  }

  // The desktops go first, so the peer's replay finds none.
  void onObjectHomeConnected() override
  {
    removeDesktops();
    LocalWindowManagerInterface::onObjectHomeConnected();
  }
  void onObjectHomeDisconnected(hx::ErrorID error) override
  {
    LocalWindowManagerInterface::onObjectHomeDisconnected(error);
  }

  ChangedViewEvent& getChangedViewEvent() override { return mChangedViewEvent; }
  const hx::Region& getVisibleMonitorRegion() const override { return mViewRegion; }
  const std::vector<hx::Rect>& getMonitorList() const override { return mPhysicallyMonitors; }
  virtual const hx::Region& getViewRegion() const { return mViewRegion; }

  // Copies under the read lock.
  Desktops desktops() const
  {
    hx::threading::ReadHold hold(*this);
    return mDesktops;
  }
  std::string selectedDesktop() const
  {
    hx::threading::ReadHold hold(*this);
    return mSelectedDesktop;
  }
  bool isOutputLocked() const
  {
    hx::threading::ReadHold hold(*this);
    return mOutputLocked;
  }

protected:
  Desktops mDesktops;
  std::string mSelectedDesktop = cInvalidDesktop;
  bool mOutputLocked = false;

public:
  std::vector<hx::Rect> mPhysicallyMonitors;
  hx::Region mViewRegion;

protected:
  ChangedViewEvent mChangedViewEvent;

private:
  void constructed() { this->addLifeCycleMark(hx::LifeCycleState(cStreamSourceConstructed)); }

  static bool sameRect(const hx::Rect& a, const hx::Rect& b)
  {
    if (a.isEmpty() && b.isEmpty()) return true;
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
  static bool sameMonitors(const std::vector<hx::Rect>& a, const std::vector<hx::Rect>& b)
  {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!sameRect(a[i], b[i])) return false;
    return true;
  }

  // Every construction of the stream-source template ends with this mark.
  static constexpr std::uint32_t cStreamSourceConstructed = 64;
};

}  // namespace service
