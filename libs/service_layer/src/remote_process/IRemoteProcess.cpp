#include "remote_process/IRemoteProcess.h"

namespace service {

IRemoteProcess::~IRemoteProcess() = default;

}  // namespace service
