#pragma once
// The process-wide worker thread "FileRMI_WorkerThread": the file stream
// servers made for a peer run on it, so their device operations run one
// after another. It exists while the serialization library is started.
#include "transport/WorkerThread.h"

namespace service::filesystem {

struct FileRMI_WorkerThread_Type {
  static constexpr const char* cName = "FileRMI_WorkerThread";
};
using FileRMIWorkerThread = sl::WorkerThread<FileRMI_WorkerThread_Type>;

}  // namespace service::filesystem
