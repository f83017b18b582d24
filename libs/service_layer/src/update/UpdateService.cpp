#include "update/UpdateService.h"

namespace service {

UpdateService::~UpdateService() = default;

}  // namespace service
