#include "applicationsharing/DisplayDescriptionImpl.h"

#include "applicationsharing/unix/DisplaySource.h"
#include "log/FullLog.h"

#include <mutex>

namespace service {

DisplayDescriptionImpl::DisplayDescriptionImpl() : mSource(displaySource().get())
{
  UpdateMonitors();
  const int error = mSource.watch([this] { UpdateMonitors(); });
  if (error != 0) {
    HX_LOG(hx::LogError) << "CGDisplayRegisterReconfigurationCallback returned error " << error;
  }
}

DisplayDescriptionImpl::~DisplayDescriptionImpl()
{
  mSource.unwatch();
  mMonitorSettingsChanged.disconnect_all();
}

bool DisplayDescriptionImpl::sameDisplays(const std::vector<hx::Rect>& a, const std::vector<hx::Rect>& b)
{
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].isEmpty() && b[i].isEmpty()) continue;
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

void DisplayDescriptionImpl::UpdateMonitors()
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  std::vector<CGRect> bounds;
  const int error = mSource.activeDisplays(bounds);
  std::vector<hx::Rect> displays;
  if (error != 0 || bounds.empty()) {
    if (error != 0) {
      HX_LOG(hx::LogError) << "CGGetActiveDisplayList returned error " << error;
    } else {
      HX_LOG(hx::LogError) << "CGGetActiveDisplayList returned 0 displays";
    }
    displays.emplace_back(mSource.mainDisplayBounds());
  } else {
    for (const CGRect& r : bounds) displays.emplace_back(r);
  }
  if (sameDisplays(displays, mDisplays)) return;
  mDisplays = std::move(displays);
  mMonitorSettingsChanged();
}

}  // namespace service
