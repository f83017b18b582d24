#include "domainmodel/session/TaskList.h"

#include "delegate/SyncCallbacks.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/company/AssignedComputer.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/TaskTypes.h"
#include "domainmodel/user/LastingUserDescriptions.h"
#include "domainmodel/user/User.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "threading/Post.h"

#include <utility>

namespace application::dm {
namespace {

using namespace task_types;

// The error answer of an operation that cannot run, on a later turn.
void postWrongState(const TaskList::Failure& onError)
{
  if (onError.empty()) return;
  const TaskList::Failure callback = onError;
  hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
      hx::delegate::bind_w_args(boost::function<void()>([callback] { callback(hx::sl_WrongState); }))));
}

TaskList::Tasks ofUser(const TaskList::Tasks& tasks, const UserIdentity& user)
{
  TaskList::Tasks kept;
  for (const SmartPtr<Task>& task : tasks)
    if (task->userIdentity() == user) kept.push_back(task);
  return kept;
}

TaskList::Tasks notOf(const TaskList::Tasks& tasks, const LastingUserDescriptions& users)
{
  TaskList::Tasks kept;
  for (const SmartPtr<Task>& task : tasks)
    if (!users.contains(task->userIdentity())) kept.push_back(task);
  return kept;
}

}  // namespace

TaskList::TaskList() = default;

TaskList::~TaskList() { disconnect_all(); }

void TaskList::onShutdownBegin()
{
  clear();
  DomainObjectTraits<LocalObject>::onShutdownBegin();
}

bool TaskList::hasHook(bool installed, const char* operation)
{
  if (!installed) {
    HX_LOG(hx::LogWarning) << "TaskList::" << operation << ": no creator is installed";
  }
  return installed;
}

// ---- creator operations ------------------------------------------------------

void TaskList::createAndStartFileManagerTask(const SessionIdentity& session)
{
  const Tasks running = getTasks(cFileManagerTask, session);
  if (!running.empty()) return running.front()->activate();
  if (hasHook(!mFileManager.empty(), "createAndStartFileManagerTask")) mFileManager(repository(), session);
}

void TaskList::createAndStartSupportJournalTask()
{
  const Tasks running = getTasks(cStartSupportJournalTask);
  if (!running.empty()) return running.front()->activate();
  if (hasHook(!mSupportJournal.empty(), "createAndStartSupportJournalTask")) mSupportJournal(repository());
}

void TaskList::createAndStartCreateReportTask(const hx::io::Path& path, const Done& done)
{
  // Without a hook nothing starts and nothing is said: the session's end
  // asks hasCreateReportCreator first.
  if (!mCreateReport.empty()) mCreateReport(repository(), path, done);
}

void TaskList::createAndStartFileUpload(const UserIdentity& user, const SessionIdentity& session, const Paths& paths,
                                        const std::string& targetDirectory, bool flag, const Result& onResult,
                                        const Failure& onError)
{
  if (mUpload.empty()) return postWrongState(onError);
  mUpload(repository(), user, session, paths, targetDirectory, flag, onResult, onError);
}

void TaskList::createAndStartFileDownload(const UserIdentity& user, const SessionIdentity& session,
                                          const Paths& paths, const std::string& targetDirectory, bool flag,
                                          const Result& onResult, const Failure& onError)
{
  if (mDownload.empty()) return postWrongState(onError);
  mDownload(repository(), user, session, paths, targetDirectory, flag, onResult, onError);
}

void TaskList::createAndStartSystemInformationTask(const SmartPtr<Session>& session, const SmartPtr<User>& user)
{
  if (hasHook(!mSystemInfo.empty(), "createAndStartSystemInformationTask")) mSystemInfo(repository(), user, session);
}

void TaskList::createAndStartInstallRemoteHostTask(const UserIdentity& user, const SessionIdentity& session)
{
  if (hasHook(!mInstallRemoteHost.empty(), "createAndStartInstallRemoteHostTask"))
    mInstallRemoteHost(repository(), user, session);
}

void TaskList::createAndStartZUD_Activation(const UserIdentity& user, const SessionIdentity& session)
{
  if (hasHook(!mZUD_Activation.empty(), "createAndStartZUD_Activation")) mZUD_Activation(repository(), user, session);
}

void TaskList::createAndStartDAZ_Activation(const UserIdentity& user, const SessionIdentity& session,
                                            const std::string& text, bool flag)
{
  if (hasHook(!mDAZ_Activation.empty(), "createAndStartDAZ_Activation"))
    mDAZ_Activation(repository(), user, session, text, flag);
}

void TaskList::createAndStartToolExecutionTask(const std::string& first, const std::string& second,
                                               const std::string& third, const UserIdentity& user,
                                               const SessionIdentity& session)
{
  if (hasHook(!mToolExecution.empty(), "createAndStartToolExecutionTask"))
    mToolExecution(repository(), first, second, third, user, session);
}

void TaskList::createAndStartKelbarrowDiagnosisExecutionTask(const UserIdentity& user,
                                                             const SessionIdentity& session, bool flag)
{
  if (hasHook(!mDiagnosis.empty(), "createAndStartKelbarrowDiagnosisExecutionTask"))
    mDiagnosis(repository(), user, session, flag);
}

void TaskList::createAndStartRemoteAccessToRH_Console(const SmartPtr<AssignedComputer>& computer,
                                                      const SessionResult& onSession)
{
  if (hasHook(!mToConsole.empty(), "createAndStartRemoteAccessToRH_Console"))
    mToConsole(repository(), computer, onSession);
}

void TaskList::createAndStartRemoteAccessToRH_User(const SmartPtr<User>& user,
                                                   const SmartPtr<AssignedComputer>& computer,
                                                   const SessionResult& onSession)
{
  if (hasHook(!mToUser.empty(), "createAndStartRemoteAccessToRH_User")) mToUser(repository(), computer, user, onSession);
}

void TaskList::createAndAttachKelbarrowDiagnosisExecutionTask(const UserIdentity& user,
                                                              const SessionIdentity& session, bool flag,
                                                              const std::string& text)
{
  if (hasHook(!mDiagnosisAttach.empty(), "createAndAttachKelbarrowDiagnosisExecutionTask"))
    mDiagnosisAttach(repository(), user, session, flag, text);
}

// ---- registration ---------------------------------------------------------------

void TaskList::addTask(const SmartPtr<Task>& task)
{
  if (!task) return;
  // A multimap inserts behind the entries of an equal key.
  mTasks.insert(std::make_pair(task->sessionIdentity(), task));
  notifyChange();
}

void TaskList::eraseTask(const SmartPtr<Task>& task)
{
  if (!task) return;
  const auto [first, last] = mTasks.equal_range(task->sessionIdentity());
  for (auto entry = first; entry != last; ++entry) {
    if (entry->second.get() != task.get()) continue;
    mTasks.erase(entry);
    notifyChange();
    return;
  }
}

void TaskList::clear()
{
  Tasks all;
  for (const auto& entry : mTasks) all.push_back(entry.second);
  for (const SmartPtr<Task>& task : all) task->abort(Failure());
  mTasks.clear();
  mFileManager.clear();
  mSupportJournal.clear();
  mCreateReport.clear();
  mUpload.clear();
  mDownload.clear();
  mSystemInfo.clear();
  mInstallRemoteHost.clear();
  mZUD_Activation.clear();
  mDAZ_Activation.clear();
  mToolExecution.clear();
  mDiagnosis.clear();
  mToConsole.clear();
  mToUser.clear();
  mDiagnosisAttach.clear();
  mParent = nullptr;
}

// ---- queries ---------------------------------------------------------------------

TaskList::Tasks TaskList::getTasks(const std::string& type) const
{
  Tasks found;
  for (const auto& entry : mTasks)
    if (entry.second->getType() == type) found.push_back(entry.second);
  return found;
}

TaskList::Tasks TaskList::getTasks(const std::string& type, const SessionIdentity& session) const
{
  Tasks found;
  const auto [first, last] = mTasks.equal_range(session);
  for (auto entry = first; entry != last; ++entry)
    if (entry->second->getType() == type) found.push_back(entry->second);
  return found;
}

TaskList::Tasks TaskList::getTasks(const std::string& type, const SessionIdentity& session,
                                   const UserIdentity& user) const
{
  return ofUser(getTasks(type, session), user);
}

unsigned int TaskList::numOfTasks(const std::string& type) const
{
  return static_cast<unsigned int>(getTasks(type).size());
}

unsigned int TaskList::numOfTasks(const std::string& type, const SessionIdentity& session) const
{
  return static_cast<unsigned int>(getTasks(type, session).size());
}

unsigned int TaskList::numOfTasks(const std::string& type, const SessionIdentity& session,
                                  const UserIdentity& user) const
{
  return static_cast<unsigned int>(getTasks(type, session, user).size());
}

bool TaskList::hasTasksOf(const std::string& type) const { return numOfTasks(type) != 0; }

bool TaskList::hasTasksOf(const std::string& type, const SessionIdentity& session) const
{
  return numOfTasks(type, session) != 0;
}

bool TaskList::hasTasksOf(const std::string& type, const SessionIdentity& session, const UserIdentity& user) const
{
  return numOfTasks(type, session, user) != 0;
}

void TaskList::append(Tasks& to, const Tasks& from) { to.insert(to.end(), from.begin(), from.end()); }

TaskList::Tasks TaskList::getFileReleatedTasksOf(const SessionIdentity& session) const
{
  Tasks found;
  for (const char* type : {cDnDFileUploadTransferTask, cDnDFileDownloadTransferTask, cFileManagerTask})
    append(found, getTasks(type, session));
  return found;
}

bool TaskList::hasActiveFileTransfers() const
{
  return hasTasksOf(cDnDFileUploadTransferTask) || hasTasksOf(cDnDFileDownloadTransferTask) ||
         hasTasksOf(cFileManagerTask);
}

bool TaskList::hasActiveFileTransfers(const SessionIdentity& session) const
{
  return !getFileReleatedTasksOf(session).empty();
}

bool TaskList::hasActiveFileTransfers(const SessionIdentity& session, const UserIdentity& user) const
{
  return !ofUser(getFileReleatedTasksOf(session), user).empty();
}

// ---- aborts ----------------------------------------------------------------------

void TaskList::abortTasks(const Tasks& tasks, const Failure& result)
{
  // The collector keeps itself until the last task answered; an empty list
  // answers on a later turn.
  const SmartPtr<hx::delegate::SyncCallbacks> join(new hx::delegate::SyncCallbacks(
      [result] {
        if (result) result(hx::NoError);
      },
      result));
  for (const SmartPtr<Task>& task : tasks) task->abort(join->bindErrorOnly());
  join->triggerUpdate();
}

void TaskList::abortAllFileTransfers(const Failure& result)
{
  Tasks all;
  for (const char* type : {cDnDFileUploadTransferTask, cDnDFileDownloadTransferTask, cFileManagerTask})
    append(all, getTasks(type));
  abortTasks(all, result);
}

void TaskList::abortAllFileTransfers(const SessionIdentity& session, const Failure& result)
{
  abortTasks(getFileReleatedTasksOf(session), result);
}

void TaskList::abortAllFileTransfersOfTarget(const SessionIdentity& session, const UserIdentity& user,
                                             const Failure& result)
{
  abortTasks(ofUser(getFileReleatedTasksOf(session), user), result);
}

void TaskList::abortAllFileTransfersNotOfTarget(const SessionIdentity& session, const LastingUserDescriptions& users,
                                                const Failure& result)
{
  abortTasks(notOf(getFileReleatedTasksOf(session), users), result);
}

void TaskList::abortAllSysInfoGatherer(const SessionIdentity& session, const Failure& result)
{
  abortTasks(getTasks(cSystemInformationTask, session), result);
}

void TaskList::abortAllSysInfoGatherer(const SessionIdentity& session, const UserIdentity& user,
                                       const Failure& result)
{
  abortTasks(getTasks(cSystemInformationTask, session, user), result);
}

void TaskList::abortAllSysInfoGathererOfTarget(const SessionIdentity& session, const UserIdentity& user,
                                               const Failure& result)
{
  abortAllSysInfoGatherer(session, user, result);
}

void TaskList::abortAllSysInfoGathererNotOfTarget(const SessionIdentity& session,
                                                  const LastingUserDescriptions& users, const Failure& result)
{
  abortTasks(notOf(getTasks(cSystemInformationTask, session), users), result);
}

}  // namespace application::dm
