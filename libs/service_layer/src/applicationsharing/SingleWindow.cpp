#include "applicationsharing/SingleWindow.h"

#include "applicationsharing/DisplayDescription.h"
#include "threading/UserDesktop.h"

#include <unistd.h>

namespace service {

SingleWindow::SingleWindow() : SingleWindow(1, DEFAULT) {}

SingleWindow::SingleWindow(unsigned int handle, TopLevelWindowInfoType type)
    : mOwningProcess(static_cast<std::uint64_t>(getpid())),
      mHandle(handle),
      mWindowName("Super Single Window to rule them all")
{
  mWindowType = type;
  DisplayDescription::GetDynamicSingletonPtr()->GetVirtualDisplayRgn(mWindowRegion);
  mDisplayArea = mWindowRegion.GetRgnBox();
  hx::UserDesktop::GetCurrentDesktopName(mDesktopName);
}

SingleWindow::~SingleWindow() = default;

const hx::Point& SingleWindow::GetWindowRegionOffset() const
{
  static const hx::Point origin(0, 0);
  return origin;
}

bool SingleWindow::isValid() const { return mHandle != 0 && mHandle != 0xFFFFFFFEu && mHandle != 0xFFFFFFFFu; }

}  // namespace service
