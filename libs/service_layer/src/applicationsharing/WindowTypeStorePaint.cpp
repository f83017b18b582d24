// The layer chains of the window type store for relay and painting.
#include "applicationsharing/WindowTypeStoreInstances.h"

namespace service {

SL_WINDOW_STORE_PAINT()

}  // namespace service
