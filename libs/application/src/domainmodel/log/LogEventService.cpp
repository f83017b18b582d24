#include "domainmodel/log/LogEventService.h"

namespace application::dm {

LogEventService::LogEventService() = default;

// Receivers disconnect themselves as they go; the signal drops what is left.
LogEventService::~LogEventService() = default;

}  // namespace application::dm
