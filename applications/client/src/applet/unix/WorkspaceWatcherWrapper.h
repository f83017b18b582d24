#pragma once
// WorkspaceWatcherWrapper: tells the UI controller each time the client
// becomes the active application, so that it can bring its window back
// (SupportGuestUI::applicationHasBeenActivated). It owns the observation
// of the platform's activation source (ActivationSource); made, the
// observation starts, destroyed, it ends. Activations of other programs
// never reach it.
//
// Thread rule: made, called and destroyed on the main thread.
#include "applet/unix/ActivationSource.h"

#include <memory>

class SupportGuestUI;

class WorkspaceWatcherWrapper {
public:
  // The controller is not owned; it outlives the wrapper.
  explicit WorkspaceWatcherWrapper(SupportGuestUI* controller);
  ~WorkspaceWatcherWrapper();
  WorkspaceWatcherWrapper(const WorkspaceWatcherWrapper&) = delete;
  WorkspaceWatcherWrapper& operator=(const WorkspaceWatcherWrapper&) = delete;

  void applicationHasBeenActivated();

private:
  SupportGuestUI* mController;
  std::unique_ptr<ActivationSource::Watch> mWatch;
};

// The process's watcher, owned by the UI controller; null without one.
extern WorkspaceWatcherWrapper* gWorkspaceWatcherWrapper;
