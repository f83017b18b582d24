#pragma once
// The process-wide worker thread "RecorderRMI_WorkerThread": every recorder
// runs on it, and the recording file's disk operations are carried out on
// it in the order they were queued. It exists while the serialization
// library is started (sl::WorkerThread).
#include "transport/WorkerThread.h"

namespace service::recording {

struct RecorderRMI_WorkerThread_Type {
  static constexpr const char* cName = "RecorderRMI_WorkerThread";
};
using RecorderWorkerThread = sl::WorkerThread<RecorderRMI_WorkerThread_Type>;

}  // namespace service::recording
