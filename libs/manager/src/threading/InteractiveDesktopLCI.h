#pragma once
// hx::threading::InteractiveDesktopLCI: the interface of the per-thread
// record of the desktop a thread acts on (a notion of platforms with several
// desktops per session). gGetSingletonFoo hands out the record of a thread;
// the layer timer lets its record follow the input desktop on every tick.
#include <pthread.h>
#include <string>

namespace hx::threading {

class InteractiveDesktopLCI {
public:
  virtual ~InteractiveDesktopLCI();

  virtual bool switchToInputDesktop() = 0;
  virtual const std::string& getCurrentDesktopName() const = 0;
  virtual bool isInputDesktopValid() const = 0;
  virtual bool responsibleForInteractiveDesktop() const = 0;
  virtual bool responsibleForSecuredDesktops() const = 0;

  // The record of a thread, made on first request.
  static InteractiveDesktopLCI* (*gGetSingletonFoo)(pthread_t thread);
};

}  // namespace hx::threading
