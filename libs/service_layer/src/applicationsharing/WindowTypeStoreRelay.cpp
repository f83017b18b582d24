// The layer chains of the window type store for relay only.
#include "applicationsharing/WindowTypeStoreInstances.h"

namespace service {

SL_WINDOW_STORE_RELAY()

}  // namespace service
