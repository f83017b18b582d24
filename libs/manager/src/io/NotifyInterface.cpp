#include "io/NotifyInterface.h"

namespace hx::io {

NotifyInterface::~NotifyInterface() = default;

}  // namespace hx::io
