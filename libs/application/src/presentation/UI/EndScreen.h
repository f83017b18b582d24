#pragma once
// EndScreen: shows the customer module's end-of-session page in the system's
// web browser (the splash address that came with the session's end, with
// the language and operating-system parameters) and tells the client state
// machine that the end screen is done (CLOSE_VIEW_EVENT, the object's first
// event only). No window of its own.
//
// The address comes from service data, so only http and https addresses are
// opened; any other (an empty one included) is logged and refused. The
// parameters join a query the address already has ("?x=1" becomes
// "?x=1&langid=...&bs=mac_osx"). The close-view event is posted in every
// case.
//
// Thread rule: the Qt main thread; the event reaches the bus after the call.
// Qt's "emit" macro, defined where a Qt header came first, would rewrite
// the signal headers' names.
#pragma push_macro("emit")
#undef emit
#include "presentation/applet/DM_AccessTools.h"
#include "presentation/applet/EventBusEndpoint.h"
#pragma pop_macro("emit")

#include <QObject>

namespace application {
class EventBus;
namespace dm {
class SplashScreenUrlValue;
}
}  // namespace application

class EndScreen : public QObject, public application::DM_AccessTools, public application::EventBusEndpoint {
  Q_OBJECT
public:
  static constexpr unsigned cEventHistory = 20;

  EndScreen(application::service::DO_Repository& repository, application::EventBus& bus);
  ~EndScreen() override;

  void createAndShow(const application::dm::SplashScreenUrlValue& splash);
  void postCloseViewEvent();
};
