#pragma once
// service::WindowContentRMI: the base of every content a window of a shared
// screen shows (the bitmap content, the metafile content). A content is a
// remote object that the session recorder can record (its stream-source
// face), and it offers up to three roles to its window node: painting into
// the composed screen image, feeding the recording and relaying to this
// program's own subscribers. The base offers none of them: each role
// operation answers "not offered" (dl_ServiceNotSupported, false, 0 or
// null) and the connect and region operations change nothing.
//
// Threads: the stream-source operations may be called on any thread (start
// and stop post themselves to the RPC server's thread); the content
// operations are called by the window node under its own lock, and a
// deriving content takes the object lock as it needs.
#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/WindowTreeSlots.h"
#include "presentation/IExternizable.h"
#include "recording/RecordingStreamSourceBase.h"
#include "ErrorID.h"

#include <string>

namespace hx {
class Bitmap;
class Point;
class Rectlist;
class Region;
class StatBitArray;
}  // namespace hx

namespace service {

class ExportInterface;
class SharedClientControl;

class WindowContentRMI : public recording::RecordingStreamSourceBase<sl::IExternizable> {
  SL_EXTERNIZABLE_CLASS(WindowContentRMI)
  SL_CREATABLE_CLASS(WindowContentRMI)

public:
  using SlBaseClass = sl::IExternizable;
  // A window node's content slot is read as WindowTreeSlots.h says.
  using WindowTreeSlotTag = void;
  static void reflectClass(sl::ClassRecipe<WindowContentRMI>& recipe);

  WindowContentRMI();
  explicit WindowContentRMI(const std::string& path);
  ~WindowContentRMI() override;

  // ---- content operations; the base answers "not offered" to each.
  // The number of tiles held.
  virtual unsigned int GetCacheSize() const { return 0; }
  virtual bool equals(const WindowContentRMI& other) const;

  virtual hx::ErrorID HasPaintingAbilities() const { return hx::dl_ServiceNotSupported; }
  virtual void ConnectPaintingEvents(const ExportInterface& node);
  // The region arguments as the window node passes them: the window's
  // corner in the composed image, its region relative to that corner, the
  // part already covered by windows in front (an opaque content adds to
  // it), the desktop's region, the fill colour (low 24 bits), the combined
  // colour filter and whether the window is shown.
  virtual void UpdatePaintingRegion(const hx::Point& position, const hx::Region& window, hx::Region& covered,
                                    const hx::Region& screen, unsigned int fillColor,
                                    const applicationsharing::ColorFilterUrpAdapter& filter, bool visible);
  virtual hx::ErrorID Paint(hx::Bitmap& image, bool showUpdates);
  // No content of this program makes a platform image.
  virtual void* CreateCGImage() { return nullptr; }

  virtual bool HasRecordingAbilities() const { return false; }
  virtual void ConnectRecordingEvents(const ExportInterface& node);
  virtual void UpdateRecordingRegion(const hx::Point& position, const hx::Region& window, hx::Region& covered,
                                     const hx::Region& screen, unsigned int fillColor,
                                     const applicationsharing::ColorFilterUrpAdapter& filter, bool visible);
  virtual hx::ErrorID RecordFrame(bool flag);

  virtual hx::ErrorID HasServerAbilities() const { return hx::dl_ServiceNotSupported; }
  virtual void ConnectServerEvents(const ExportInterface& node, const SmartPtr<SharedClientControl>& control);
  // As the region arguments above, with the covered rectangles as an out
  // list in place of the covered region.
  virtual void UpdateServerRegion(const hx::Point& position, const hx::Region& window, hx::Rectlist& covered,
                                  const hx::Region& screen, unsigned int fillColor,
                                  const applicationsharing::ColorFilterUrpAdapter& filter, bool visible);
  virtual bool BroadcastDelta(hx::StatBitArray all, hx::StatBitArray* ready, hx::StatBitArray group);

  // Reflected; travels with the state, read by nobody here.
  std::string mDebugName;

  // The life-cycle marks of the base's construction and destruction.
  static constexpr std::uint32_t cStreamSourceConstructed = 64;
  static constexpr std::uint32_t cContentConstructed = 32;
  static constexpr std::uint32_t cContentDestroyed = 0x80000;
};

}  // namespace service
