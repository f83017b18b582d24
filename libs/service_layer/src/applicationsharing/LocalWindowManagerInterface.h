#pragma once
// service::LocalWindowManagerInterface: what a viewer in this process (the
// URP endpoint and the remote-screen widget behind it) may ask of a window
// manager of a shared screen, whatever role layers the concrete class has.
// Every operation has a harmless default here; the layers of a window
// manager override what they provide (the remote interface: monitors, view
// and comparison; the relay: isServer; painting: the image and its signals;
// recording: HasRecordingAbilities).
//
// A viewer reaches the interface through the private reflected method
// "getLocalWindowManagerInterface", which a peer may not call.
//
// The signals that a class does not own are one process-wide instance per
// signal type, made on first use (safely against concurrent first use) and
// never emitted, so a caller may always connect.
//
// Threads: the connection state changes on the object's RPC-server thread;
// the subscription-state signal reaches each receiver on its own thread.
#include "presentation/IExternizable.h"
#include "ErrorID.h"
#include "delegate/Signal.h"
#include "graphic/Point.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"

#include <list>
#include <string>
#include <vector>

namespace hx {
class Bitmap;
namespace io {
class File;
}
}  // namespace hx

namespace service {

enum SHOW_STATE : std::int32_t;
class LocalWindowNodeInterface;

namespace remote_control {
struct MouseAction;
}

class LocalWindowManagerInterface : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(LocalWindowManagerInterface)

public:
  using SlBaseClass = sl::IExternizable;
  using ReplaceBitmapEvent = hx::delegate::signal2<const SmartPtr<hx::Bitmap>&, const hx::Rect&>;
  using InvalidRegionEvent = hx::delegate::signal1<const SmartPtr<hx::Region>&>;
  using ChangedViewEvent = hx::delegate::signal0<>;
  using SubscribtionStateChangeEvent = hx::delegate::signal0<>;

  static void reflectClass(sl::ClassRecipe<LocalWindowManagerInterface>& recipe);
  // The interface is never made by name: always null.
  static sl::ISerializable* CreateClass_(const std::string& instanceName, sl::BehaviourTraitsConstants behaviour,
                                         bool flag, unsigned int lifeCycle1, unsigned int lifeCycle2);

  LocalWindowManagerInterface() = default;
  explicit LocalWindowManagerInterface(const std::string& path) : sl::IExternizable(path) {}
  ~LocalWindowManagerInterface() override;

  // ---- sl::IExternizable: the connection to the object's home ----
  // Connected, then the subscription-state signal.
  void onObjectHomeConnected() override;
  // Not connected, the reason kept as last error, then the signal.
  void onObjectHomeDisconnected(hx::ErrorID error) override;

  virtual bool isClient() const { return false; }
  virtual SubscribtionStateChangeEvent& getSubscribtionStateChangeEvent() { return mSubscribtionStateChangeEvent; }
  virtual bool equals(const LocalWindowManagerInterface& other) const = 0;
  virtual hx::ErrorID InsertSnapshot(hx::io::File& file);
  // NoError would mean that the object composes an image.
  virtual hx::ErrorID HasPaintingAbilities() const { return hx::dl_ServiceNotSupported; }
  virtual ReplaceBitmapEvent& GetReplaceBitmapEvent();
  virtual InvalidRegionEvent& GetInvalidRegionEvent();
  virtual ChangedViewEvent& getChangedViewEvent();
  virtual SmartPtr<hx::Bitmap> GetBitmap();
  virtual hx::Point getViewOffset() const { return hx::Point(0, 0); }
  // No window manager of this program hands out a root layer.
  virtual void* GetRootLayer() { return nullptr; }
  virtual void Paint(hx::Bitmap& image, int flags);
  virtual void OnPaintMouse(const remote_control::MouseAction& action);
  virtual void PausePaint(bool pause);
  virtual bool IsPaintPausing() const { return false; }
  virtual bool HasCapturingAbilities() const { return false; }
  virtual hx::ErrorID ActivateVisualGrabbing(bool activate);
  virtual hx::ErrorID PauseVisualGrabbing(bool pause);
  virtual void SetVisibleMonitorRegion(const hx::Region& region);
  virtual void ConfigureCapturingWindow(unsigned int window, SHOW_STATE state, unsigned int flags);
  virtual void RefreshFocusedWindow() {}
  virtual bool IsGrabbing() const { return false; }
  virtual bool IsGrabbingPausing() const { return false; }
  virtual bool IsGrabbingPausingByUser() const { return false; }
  virtual const hx::Region& getVisibleMonitorRegion() const;
  virtual const std::vector<hx::Rect>& getMonitorList() const;
  // No capturing here: null.
  virtual void* GetCapturingWindowEvent() { return nullptr; }
  virtual void GetWindowList(std::list<unsigned int>& windows) const;
  virtual SmartPtr<LocalWindowNodeInterface> GetWindowFromPos(SHOW_STATE state, const hx::Point& position) const;
  virtual SmartPtr<LocalWindowNodeInterface> GetWindowNode(unsigned int windowId);
  virtual bool HasRecordingAbilities() const { return false; }
  virtual bool isServer() const { return false; }
  virtual void* GetSystemCapturing() { return nullptr; }

  // The private reflected method: stores this interface's address.
  void getLocalWindowManagerInterface(LocalWindowManagerInterface** out);

  bool isConnected() const;
  hx::ErrorID getLastError() const;

  // The line of the reflection block that the type record names.
  static constexpr int cDeclarationLine = 430;

private:
  SubscribtionStateChangeEvent mSubscribtionStateChangeEvent;
  bool mConnected = false;
  hx::ErrorID mLastError = hx::NoError;
};

}  // namespace service
