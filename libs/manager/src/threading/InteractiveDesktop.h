#pragma once
// hx::threading::InteractiveDesktop: one thread's record of its desktop. On
// this platform there is one desktop, "Default", always the input desktop,
// and the process is never in a wrong session, so a record is valid and
// named "Default". Records are made on first request per thread and never
// removed; each is used by its own thread.
#include "threading/CreateLockableType.h"
#include "threading/InteractiveDesktopLCI.h"

#include <map>

#include <pthread.h>
#include <string>

namespace hx::threading {

extern const char* const cWinlogonDesktop;     // "Winlogon"
extern const char* const cScreensaverDesktop;  // "Screen-saver"

class InteractiveDesktop : public InteractiveDesktopLCI {
public:
  InteractiveDesktop();
  ~InteractiveDesktop() override;

  // Follows the input desktop; true when the thread is on it.
  bool switchToInputDesktop() override;
  const std::string& getCurrentDesktopName() const override;
  bool isInputDesktopValid() const override;
  bool responsibleForInteractiveDesktop() const override;
  bool responsibleForSecuredDesktops() const override;
  bool isWithinCorrectSession() const;

  // The record of `thread`, made on first request under the map's lock.
  static InteractiveDesktop* createInteractiveDesktopObj(pthread_t thread);

  using Records = CreateLockableType<std::map<pthread_t, InteractiveDesktop*>>;
  // One record per thread; never destroyed, so records live as long as the
  // process.
  static Records& gInteractiveDesktopSingletons;

private:
  bool mInputDesktopValid = false;
  std::string mCurrentDesktopName;
};

}  // namespace hx::threading
