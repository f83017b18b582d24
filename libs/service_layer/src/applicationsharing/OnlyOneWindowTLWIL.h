#pragma once
// service::OnlyOneWindowTLWIL: the window list of this platform, a
// process-wide singleton holding exactly one window, the SingleWindow of
// handle 1. Its handle list and window never change after construction, so
// it takes no lock of its own; nothing emits its change signal.
#include "ISingleton.h"
#include "applicationsharing/TopLevelWindowInfoList.h"

namespace service {

class SingleWindow;

class OnlyOneWindowTLWIL : public TopLevelWindowInfoList, public hx::ISingleton<OnlyOneWindowTLWIL> {
public:
  // Registers itself as the instance when there is none; makes the window.
  OnlyOneWindowTLWIL();
  ~OnlyOneWindowTLWIL() override;

  // Exactly one element, 1.
  void GetWindowList(std::list<unsigned int>& handles) const override;
  // The single window for 1; empty otherwise.
  SmartPtr<TopLevelWindowInfo> GetWindow(unsigned int handle) const override;
  // One process-wide signal, shared by every caller.
  WindowEvent& getWindowEvent() override;
  // Nothing; 0.
  int RefreshWindows(int, unsigned int) override { return 0; }

private:
  std::list<unsigned int> mHandles;
  SmartPtr<TopLevelWindowInfo> mWindow;
};

}  // namespace service
