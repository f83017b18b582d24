#pragma once
// ActivationSource: the platform's notice that this application became the
// active one. Here that is Qt's application state turning to
// Qt::ApplicationActive (QGuiApplication::applicationStateChanged); on X11
// that happens only when a window of the program takes the focus, so a
// click on a hidden program's entry elsewhere is rarely seen. Tests replace
// the process-wide source through activationSource() with a derived class.
//
// watch hands back the observation: while the returned handle lives,
// onActivated is called on the main thread for every activation; dropping
// the handle ends the observation. Without an application object nothing is
// observed (the handle does nothing).
//
// Thread rule: the main thread.
#include "unix/Replaceable.h"

#include <functional>
#include <memory>

class ActivationSource {
public:
  // One observation; destroying it ends it.
  class Watch {
  public:
    virtual ~Watch();
  };

  ActivationSource();
  ActivationSource(const ActivationSource&) = delete;
  ActivationSource& operator=(const ActivationSource&) = delete;
  virtual ~ActivationSource();

  virtual std::unique_ptr<Watch> watch(const std::function<void()>& onActivated);
};

// The process-wide source; a test installs its own before the watcher is made.
hx::platform::Replaceable<ActivationSource>& activationSource();
