#include "presentation/applet/AbstractAppEvent.h"

namespace application {

AbstractAppEvent::~AbstractAppEvent() = default;

}  // namespace application
