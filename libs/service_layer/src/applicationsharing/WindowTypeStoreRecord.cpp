// The layer chains of the window type store for relay and recording.
#include "applicationsharing/WindowTypeStoreInstances.h"

namespace service {

SL_WINDOW_STORE_RECORD()

}  // namespace service
