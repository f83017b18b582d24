#include "desktopsharing_views/QTmPointerEvent.h"

namespace app_elements::window {

QTmPointerEvent::QTmPointerEvent(QPoint point, unsigned int pressed) : mPoint(point), mPressed(pressed) {}

}  // namespace app_elements::window
