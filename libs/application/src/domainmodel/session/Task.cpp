#include "domainmodel/session/Task.h"

namespace application::dm {

Task::~Task() = default;

}  // namespace application::dm
