#pragma once
// The type texts of the tasks the system names. Each is the kind's name
// inside two double-quote characters, which belong to the text: a name
// without them matches no task.
namespace application::dm::task_types {

inline constexpr const char* cDnDFileUploadTransferTask = "\"DnDFileUploadTransferTask\"";
inline constexpr const char* cDnDFileDownloadTransferTask = "\"DnDFileDownloadTransferTask\"";
inline constexpr const char* cFileManagerTask = "\"FileManagerTask\"";
inline constexpr const char* cSystemInformationTask = "\"SystemInformationTask\"";
inline constexpr const char* cStartSupportJournalTask = "\"StartSupportJournalTask\"";
inline constexpr const char* cZUD_ActivationTask = "\"ZUD_ActivationTask\"";

}  // namespace application::dm::task_types
