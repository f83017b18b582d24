#pragma once
// application::AbstractAppEvent: an application event, a QEvent whose Qt
// type is its AppEventName. Events travel as boost::shared_ptr (on a bus as
// boost::shared_ptr<QEvent> to the same object) and are never changed once
// made, so every receiver of one posting shares the one object; where a
// receiver needs an object of its own (Qt's state machine takes over what is
// posted to it), it takes a clone.
//
// Thread rule: made and read on the main thread; an event's contents are
// constant, so reading from several places is safe.
#include "presentation/applet/AppEventName.h"

#include <QEvent>

namespace application {

class AbstractAppEvent : public QEvent {
public:
  explicit AbstractAppEvent(AppEventName name) : QEvent(static_cast<QEvent::Type>(name)) {}
  ~AbstractAppEvent() override;

  // A copy on the heap, name and payload alike; the caller owns it.
  AbstractAppEvent* clone() const override = 0;

  AppEventName name() const { return static_cast<AppEventName>(type()); }

protected:
  AbstractAppEvent(const AbstractAppEvent&) = default;
  AbstractAppEvent& operator=(const AbstractAppEvent&) = delete;
};

}  // namespace application
