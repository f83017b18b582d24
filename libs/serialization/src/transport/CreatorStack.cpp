#include "transport/CreatorStack.h"

#include "log/FullLog.h"

namespace sl::detail {

void logNoCreator(const char* what) { HX_LOG(hx::LogError) << "no creator registered for " << what; }

}  // namespace sl::detail
