#pragma once
// application::dm::TaskList ("TaskList", "1.0"): the process's registry of
// the tasks that run for its support sessions (file transfers, file
// managers, system information, the support journal, activations, tool and
// diagnosis runs, remote accesses, the session report). One local object
// per repository, found by its type name.
//
// The registry makes no task: for each kind it holds a creator hook that
// the embedding application installs, and a creator operation calls its
// hook with the repository first and its own arguments after. A file
// manager and the support journal exist once: a running one is activated
// instead. Without a hook an operation that has an error callback answers
// sl_WrongState, posted; the report operation does nothing (its done
// callback never comes; hasCreateReportCreator tells beforehand); every
// other one writes one warning line and does nothing.
//
// Running tasks are registered under their session (tasks of one session
// in registration order, sessions in the byte order of their identity
// texts) and answered by type, session and participant. An abort stops a
// group of tasks and reports once, later, never inside the call: the
// first error a task reported, else NoError (also for an empty group).
// Tasks may add and erase themselves while they are aborted or activated.
//
// Thread rule: the main thread, where the tasks report too; no locks.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/session/SessionIdentity.h"
#include "domainmodel/session/Task.h"
#include "domainmodel/user/UserIdentity.h"

#include <boost/function.hpp>

#include <map>
#include <string>
#include <vector>

class QWidget;

namespace hx::io {
class Path;
}

namespace application::service {
class DO_Repository;
}

namespace application::dm {

class AssignedComputer;
class LastingUserDescriptions;
class Session;
class User;

class TaskList : public DomainObjectTraits<LocalObject>, public hx::delegate::CallBack {
public:
  static constexpr const char* cTypeName = "TaskList";
  static constexpr const char* cVersion = "1.0";

  using Result = boost::function<void(const std::string&)>;
  using Failure = boost::function<void(hx::ErrorID)>;
  using Done = boost::function<void()>;
  using Paths = std::vector<std::string>;
  using Tasks = std::vector<SmartPtr<Task>>;
  using SessionResult = boost::function<void(const SmartPtr<Session>&)>;
  using Repository = application::service::DO_Repository*;

  // The creator hooks, each with the repository first.
  using FileManagerCreator = boost::function<void(Repository, const SessionIdentity&)>;
  using SupportJournalCreator = boost::function<void(Repository)>;
  using CreateReportCreator = boost::function<void(Repository, const hx::io::Path&, const Done&)>;
  using FileTransferCreator =
      boost::function<void(Repository, const UserIdentity&, const SessionIdentity&, const Paths&, const std::string&,
                           bool, const Result&, const Failure&)>;
  using SystemInfoCreator = boost::function<void(Repository, const SmartPtr<User>&, const SmartPtr<Session>&)>;
  using UserTaskCreator = boost::function<void(Repository, const UserIdentity&, const SessionIdentity&)>;
  using DAZ_ActivationCreator =
      boost::function<void(Repository, const UserIdentity&, const SessionIdentity&, const std::string&, bool)>;
  using ToolExecutionCreator = boost::function<void(Repository, const std::string&, const std::string&,
                                                    const std::string&, const UserIdentity&, const SessionIdentity&)>;
  using DiagnosisExecutionCreator =
      boost::function<void(Repository, const UserIdentity&, const SessionIdentity&, bool)>;
  using RemoteAccessToConsoleCreator =
      boost::function<void(Repository, const SmartPtr<AssignedComputer>&, const SessionResult&)>;
  using RemoteAccessToUserCreator = boost::function<void(Repository, const SmartPtr<AssignedComputer>&,
                                                         const SmartPtr<User>&, const SessionResult&)>;
  using DiagnosisAttachCreator =
      boost::function<void(Repository, const UserIdentity&, const SessionIdentity&, bool, const std::string&)>;

  TaskList();
  // Drops every connection and lets go of hooks and tasks without aborting
  // them.
  ~TaskList() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  // clear(), then the base's step.
  void onShutdownBegin() override;

  // ---- creator hooks (each replaces the one before) ----
  void setFileManagerTaskCreator(const FileManagerCreator& creator) { mFileManager = creator; }
  void setSupportJournalCreator(const SupportJournalCreator& creator) { mSupportJournal = creator; }
  void setCreateReportCreator(const CreateReportCreator& creator) { mCreateReport = creator; }
  void setDragAndDropUploadCreator(const FileTransferCreator& creator) { mUpload = creator; }
  void setDragAndDropDownloadCreator(const FileTransferCreator& creator) { mDownload = creator; }
  void setSystemInfoCreator(const SystemInfoCreator& creator) { mSystemInfo = creator; }
  void setInstallRemoteHostCreator(const UserTaskCreator& creator) { mInstallRemoteHost = creator; }
  void setZUD_ActivationCreator(const UserTaskCreator& creator) { mZUD_Activation = creator; }
  void setDAZ_ActivationCreator(const DAZ_ActivationCreator& creator) { mDAZ_Activation = creator; }
  void setToolExecutionCreator(const ToolExecutionCreator& creator) { mToolExecution = creator; }
  void setKelbarrowDiagnosisExecutionCreator(const DiagnosisExecutionCreator& creator) { mDiagnosis = creator; }
  void setCreateRemoteAccessToConsoleCreator(const RemoteAccessToConsoleCreator& creator) { mToConsole = creator; }
  void setCreateRemoteAccessToUserCreator(const RemoteAccessToUserCreator& creator) { mToUser = creator; }
  void setRemoteDiagnosisAttachCreator(const DiagnosisAttachCreator& creator) { mDiagnosisAttach = creator; }
  // Whether a report can be started at all: without a hook the report
  // operation does nothing and its done callback never comes.
  bool hasCreateReportCreator() const { return !mCreateReport.empty(); }

  // ---- creator operations ----
  void createAndStartFileManagerTask(const SessionIdentity& session);
  void createAndStartSupportJournalTask();
  void createAndStartCreateReportTask(const hx::io::Path& path, const Done& done);
  virtual void createAndStartFileUpload(const UserIdentity& user, const SessionIdentity& session, const Paths& paths,
                                        const std::string& targetDirectory, bool flag, const Result& onResult,
                                        const Failure& onError);
  virtual void createAndStartFileDownload(const UserIdentity& user, const SessionIdentity& session,
                                          const Paths& paths, const std::string& targetDirectory, bool flag,
                                          const Result& onResult, const Failure& onError);
  void createAndStartSystemInformationTask(const SmartPtr<Session>& session, const SmartPtr<User>& user);
  void createAndStartInstallRemoteHostTask(const UserIdentity& user, const SessionIdentity& session);
  void createAndStartZUD_Activation(const UserIdentity& user, const SessionIdentity& session);
  void createAndStartDAZ_Activation(const UserIdentity& user, const SessionIdentity& session,
                                    const std::string& text, bool flag);
  void createAndStartToolExecutionTask(const std::string& first, const std::string& second, const std::string& third,
                                       const UserIdentity& user, const SessionIdentity& session);
  void createAndStartKelbarrowDiagnosisExecutionTask(const UserIdentity& user, const SessionIdentity& session,
                                                     bool flag);
  void createAndStartRemoteAccessToRH_Console(const SmartPtr<AssignedComputer>& computer,
                                              const SessionResult& onSession);
  void createAndStartRemoteAccessToRH_User(const SmartPtr<User>& user, const SmartPtr<AssignedComputer>& computer,
                                           const SessionResult& onSession);
  void createAndAttachKelbarrowDiagnosisExecutionTask(const UserIdentity& user, const SessionIdentity& session,
                                                      bool flag, const std::string& text);

  // ---- registration ----
  // Behind the tasks of its session, then a change is announced; an empty
  // pointer: nothing.
  void addTask(const SmartPtr<Task>& task);
  // The first entry of this very task goes and a change is announced; an
  // empty pointer or a task not registered: nothing, no announcement.
  void eraseTask(const SmartPtr<Task>& task);
  // Aborts every task without awaiting a result, empties the registry
  // (announcing nothing), empties every hook and forgets the parent.
  void clear();
  void setParent(QWidget* parent) { mParent = parent; }
  QWidget* parent() const { return mParent; }

  // ---- queries ----
  Tasks getTasks(const std::string& type) const;
  Tasks getTasks(const std::string& type, const SessionIdentity& session) const;
  Tasks getTasks(const std::string& type, const SessionIdentity& session, const UserIdentity& user) const;
  unsigned int numOfTasks(const std::string& type) const;
  unsigned int numOfTasks(const std::string& type, const SessionIdentity& session) const;
  unsigned int numOfTasks(const std::string& type, const SessionIdentity& session, const UserIdentity& user) const;
  bool hasTasksOf(const std::string& type) const;
  bool hasTasksOf(const std::string& type, const SessionIdentity& session) const;
  bool hasTasksOf(const std::string& type, const SessionIdentity& session, const UserIdentity& user) const;
  // Uploads, then downloads, then file managers of the session.
  Tasks getFileReleatedTasksOf(const SessionIdentity& session) const;
  bool hasActiveFileTransfers() const;
  bool hasActiveFileTransfers(const SessionIdentity& session) const;
  bool hasActiveFileTransfers(const SessionIdentity& session, const UserIdentity& user) const;

  // ---- aborts (one report each, see above) ----
  void abortAllFileTransfers(const Failure& result);
  void abortAllFileTransfers(const SessionIdentity& session, const Failure& result);
  void abortAllFileTransfersOfTarget(const SessionIdentity& session, const UserIdentity& user,
                                     const Failure& result);
  void abortAllFileTransfersNotOfTarget(const SessionIdentity& session, const LastingUserDescriptions& users,
                                        const Failure& result);
  void abortAllSysInfoGatherer(const SessionIdentity& session, const Failure& result);
  void abortAllSysInfoGatherer(const SessionIdentity& session, const UserIdentity& user, const Failure& result);
  void abortAllSysInfoGathererOfTarget(const SessionIdentity& session, const UserIdentity& user,
                                       const Failure& result);
  void abortAllSysInfoGathererNotOfTarget(const SessionIdentity& session, const LastingUserDescriptions& users,
                                          const Failure& result);

private:
  // Aborts every task of the list (complete before the first abort) and
  // reports once through `result`.
  static void abortTasks(const Tasks& tasks, const Failure& result);
  // Logs the missing hook of `operation`; false then.
  static bool hasHook(bool installed, const char* operation);
  static void append(Tasks& to, const Tasks& from);

  std::multimap<SessionIdentity, SmartPtr<Task>> mTasks;
  QWidget* mParent = nullptr;
  FileManagerCreator mFileManager;
  SupportJournalCreator mSupportJournal;
  CreateReportCreator mCreateReport;
  FileTransferCreator mUpload;
  FileTransferCreator mDownload;
  SystemInfoCreator mSystemInfo;
  UserTaskCreator mInstallRemoteHost;
  UserTaskCreator mZUD_Activation;
  DAZ_ActivationCreator mDAZ_Activation;
  ToolExecutionCreator mToolExecution;
  DiagnosisExecutionCreator mDiagnosis;
  RemoteAccessToConsoleCreator mToConsole;
  RemoteAccessToUserCreator mToUser;
  DiagnosisAttachCreator mDiagnosisAttach;
};

}  // namespace application::dm
