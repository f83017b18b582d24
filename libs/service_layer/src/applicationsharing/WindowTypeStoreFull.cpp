// The layer chains of the program's window type store: relay, painting and recording.
#include "applicationsharing/WindowTypeStoreInstances.h"

namespace service {

SL_WINDOW_STORE_FULL()

}  // namespace service
