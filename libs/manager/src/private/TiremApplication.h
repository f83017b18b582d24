#pragma once
// hx::TiremApplication: the application object of the program, a
// QApplication joined with hx::TiremApplicationBase (see there), and the
// singleton of its type. The program's entry point makes it on the main
// thread before any library starts; closing the last window does not end
// its event loop, only exit() or an explicit Qt quit does.
//
// Qt sees no options: the program's own command line goes to the
// foundation's parser. Include this header only where the object is made.
#include "ISingleton.h"
#include "private/TiremApplicationBase.h"

#include <QApplication>

#include <string>

class QSessionManager;

namespace hx {

class TiremApplication : public QApplication,
                         public TiremApplicationBase,
                         public ISingleton<TiremApplication> {
public:
  // The name the singleton holder gives an object it makes without one.
  static constexpr const char* cDefaultName = "not yet intialized";

  explicit TiremApplication(const std::string& applicationName = cDefaultName);
  ~TiremApplication() override;

  using TiremApplicationBase::exec;
  using TiremApplicationBase::exit;

  // Qt's request to save state before the user's session ends (log-out,
  // restart, shut-down): announces the end through the leave-session event.
  void commitData(QSessionManager& manager);
};

}  // namespace hx
