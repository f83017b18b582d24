#pragma once
// application::dm::LogEvent: one event of a support session, its number and
// the texts that fill the event's text, in order. A plain value copied by
// value; any thread.
#include "domainmodel/log/LogID.h"

#include <string>
#include <vector>

namespace application::dm {

struct LogEvent {
  LogID id = LOG_FILE_TRANSFER_UPLOAD_START;
  std::vector<std::string> params;
};

}  // namespace application::dm
