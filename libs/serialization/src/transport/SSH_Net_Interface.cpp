#include "transport/SSH_Net_Interface.h"

namespace sl {

SSH_Net_Interface::~SSH_Net_Interface() = default;

}  // namespace sl
