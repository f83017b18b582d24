#include "applicationsharing/OnlyOneWindowTLWIL.h"

#include "applicationsharing/SingleWindow.h"

namespace service {

OnlyOneWindowTLWIL::OnlyOneWindowTLWIL() : mHandles{1}, mWindow(new SingleWindow()) {}

OnlyOneWindowTLWIL::~OnlyOneWindowTLWIL() = default;

void OnlyOneWindowTLWIL::GetWindowList(std::list<unsigned int>& handles) const { handles = mHandles; }

SmartPtr<TopLevelWindowInfo> OnlyOneWindowTLWIL::GetWindow(unsigned int handle) const
{
  return handle == 1 ? mWindow : SmartPtr<TopLevelWindowInfo>();
}

TopLevelWindowInfoList::WindowEvent& OnlyOneWindowTLWIL::getWindowEvent()
{
  static WindowEvent* event = new WindowEvent();
  return *event;
}

}  // namespace service
