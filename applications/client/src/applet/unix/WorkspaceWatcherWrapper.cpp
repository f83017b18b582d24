#include "applet/unix/WorkspaceWatcherWrapper.h"

#include "applet/SupportGuestUI.h"

WorkspaceWatcherWrapper* gWorkspaceWatcherWrapper = nullptr;

WorkspaceWatcherWrapper::WorkspaceWatcherWrapper(SupportGuestUI* controller)
    : mController(controller), mWatch(activationSource().get().watch([this] { applicationHasBeenActivated(); }))
{
}

WorkspaceWatcherWrapper::~WorkspaceWatcherWrapper() { mWatch.reset(); }

void WorkspaceWatcherWrapper::applicationHasBeenActivated()
{
  if (mController) mController->applicationHasBeenActivated();
}
