#include "applicationsharing/DisplayDescription.h"

#include "applicationsharing/DisplayDescriptionImpl.h"
#include "graphic/Region.h"

#include <algorithm>
#include <mutex>
#include <ostream>

namespace service {

using Hold = std::lock_guard<const hx::threading::Lockable>;

DisplayDescription::DisplayDescription() : mImpl(std::make_unique<DisplayDescriptionImpl>()) {}

DisplayDescription::~DisplayDescription() = default;

hx::Rect DisplayDescription::GetDisplayRect(unsigned int index) const
{
  Hold hold(*mImpl);
  return index < mImpl->mDisplays.size() ? mImpl->mDisplays[index] : hx::Rect(0, 0, 0, 0);
}

hx::Rect DisplayDescription::GetMainDisplay() const { return GetDisplayRect(0); }

unsigned int DisplayDescription::GetNumberDisplays() const
{
  Hold hold(*mImpl);
  return static_cast<unsigned int>(mImpl->mDisplays.size());
}

void DisplayDescription::GetVirtualDisplayRgn(hx::Region& region) const
{
  Hold hold(*mImpl);
  region.Clear();
  for (const hx::Rect& r : mImpl->mDisplays) region.AddRect(r);
}

hx::Rect DisplayDescription::GetVirtualMonitor() const
{
  Hold hold(*mImpl);
  if (mImpl->mDisplays.empty()) return hx::Rect(0, 0, 0, 0);
  hx::Rect box = mImpl->mDisplays.front();
  for (const hx::Rect& r : mImpl->mDisplays) {
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
  }
  return box;
}

hx::delegate::signal0<void>& DisplayDescription::GetMonitorSettingsChangedEvent()
{
  return mImpl->mMonitorSettingsChanged;
}

std::ostream& operator<<(std::ostream& os, const DisplayDescription& description)
{
  Hold hold(*description.mImpl);
  os << "Display Description: [";
  for (const hx::Rect& r : description.mImpl->mDisplays) os << r << ",";
  return os << "]";
}

}  // namespace service
