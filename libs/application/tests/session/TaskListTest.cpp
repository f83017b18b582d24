// The task registry with test tasks whose abort results arrive posted, in
// the order the test answers them: selections by type, session and
// participant, the single file manager and support journal, registration
// and its announcements, joined aborts, clearing, and the creator
// operations with and without their hooks.
#include "domainmodel/company/AssignedComputer.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/session/TaskTypes.h"
#include "domainmodel/user/LastingUserDescriptions.h"
#include "domainmodel/user/User.h"
#include "delegate/bind_w_args.h"
#include "io/Path.h"
#include "support/LogCapture.h"
#include "support/MainThreadQueue.h"
#include "threading/Post.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace application::dm;
using namespace application::dm::task_types;
using application::testing::MainThreadQueue;

void post(const boost::function<void()>& call)
{
  hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(call)));
}

class TestTask : public Task {
public:
  TestTask(std::string type, std::string session, std::string user)
    : mType(std::move(type)), mSession(std::move(session)), mUser(std::move(user))
  {
  }
  SessionIdentity sessionIdentity() const override { return SessionIdentity(mSession); }
  UserIdentity userIdentity() const override { return UserIdentity(mUser); }
  std::string getType() const override { return mType; }
  void activate() override { ++activations; }
  void abort(const boost::function<void(hx::ErrorID)>& done) override
  {
    ++aborts;
    emptyCallbacks += done.empty() ? 1 : 0;
    mDone = done;
    if (autoAnswer) answer(hx::NoError);
    if (onAbort) onAbort();
  }
  // The abort's result, on a later turn.
  void answer(hx::ErrorID error)
  {
    const boost::function<void(hx::ErrorID)> done = mDone;
    post([done, error] {
      if (done) done(error);
    });
  }

  int aborts = 0, emptyCallbacks = 0, activations = 0;
  // Answers every abort with NoError unless the test answers itself.
  bool autoAnswer = true;
  boost::function<void()> onAbort;

private:
  std::string mType, mSession, mUser;
  boost::function<void(hx::ErrorID)> mDone;
};

class CountingTaskList : public TaskList {
public:
  void notifyChange() override
  {
    ++announcements;
    TaskList::notifyChange();
  }
  int announcements = 0;
};

// What one result callback heard.
struct HeardFailures {
  std::vector<hx::ErrorID> codes;
  TaskList::Failure callback()
  {
    return [this](hx::ErrorID code) { codes.push_back(code); };
  }
};

class TaskRegistry : public ::testing::Test {
protected:
  ~TaskRegistry() override
  {
    tasks->onShutdownBegin();
    tasks.reset();
    main.drain();
  }
  SmartPtr<TestTask> add(const std::string& type, const std::string& session, const std::string& user = "User~u")
  {
    SmartPtr<TestTask> task(new TestTask(type, session, user));
    tasks->addTask(SmartPtr<Task>(task.get()));
    return task;
  }
  static std::vector<Task*> raw(const TaskList::Tasks& list)
  {
    std::vector<Task*> pointers;
    for (const SmartPtr<Task>& task : list) pointers.push_back(task.get());
    return pointers;
  }

  MainThreadQueue main;
  SmartPtr<CountingTaskList> tasks{new CountingTaskList()};
};

TEST_F(TaskRegistry, TheTypeTextsKeepTheirQuotes)
{
  const std::pair<const char*, std::size_t> texts[] = {
      {cDnDFileUploadTransferTask, 27}, {cDnDFileDownloadTransferTask, 29}, {cFileManagerTask, 17},
      {cSystemInformationTask, 23},     {cStartSupportJournalTask, 25},     {cZUD_ActivationTask, 20},
  };
  for (const auto& [text, length] : texts) {
    EXPECT_EQ(std::strlen(text), length) << text;
    EXPECT_EQ(text[0], '"') << text;
    EXPECT_EQ(text[length - 1], '"') << text;
  }
  EXPECT_EQ(tasks->getType(), "TaskList");
  EXPECT_EQ(tasks->getVersion(), "1.0");
  EXPECT_EQ(tasks->getBehaviour(), LocalObject);
  add(cFileManagerTask, "Session~1");
  EXPECT_TRUE(tasks->getTasks("FileManagerTask").empty()) << "the bare name matches nothing";
  EXPECT_EQ(tasks->numOfTasks("FileManagerTask", SessionIdentity("Session~1")), 0u);
  EXPECT_EQ(tasks->numOfTasks(cFileManagerTask, SessionIdentity("Session~1")), 1u);
}

TEST_F(TaskRegistry, AnEmptyRegistryFindsNothingAndEveryAbortAnswersNoErrorLater)
{
  const SessionIdentity s("Session~1");
  const UserIdentity u("User~u");
  const LastingUserDescriptions none;
  for (const char* type : {cDnDFileUploadTransferTask, cFileManagerTask, cSystemInformationTask}) {
    EXPECT_TRUE(tasks->getTasks(type).empty());
    EXPECT_TRUE(tasks->getTasks(type, s).empty());
    EXPECT_TRUE(tasks->getTasks(type, s, u).empty());
    EXPECT_EQ(tasks->numOfTasks(type) + tasks->numOfTasks(type, s) + tasks->numOfTasks(type, s, u), 0u);
    EXPECT_FALSE(tasks->hasTasksOf(type) || tasks->hasTasksOf(type, s) || tasks->hasTasksOf(type, s, u));
  }
  EXPECT_TRUE(tasks->getFileReleatedTasksOf(s).empty());
  EXPECT_FALSE(tasks->hasActiveFileTransfers() || tasks->hasActiveFileTransfers(s) ||
               tasks->hasActiveFileTransfers(s, u));

  HeardFailures heard[8];
  tasks->abortAllFileTransfers(heard[0].callback());
  tasks->abortAllFileTransfers(s, heard[1].callback());
  tasks->abortAllFileTransfersOfTarget(s, u, heard[2].callback());
  tasks->abortAllFileTransfersNotOfTarget(s, none, heard[3].callback());
  tasks->abortAllSysInfoGatherer(s, heard[4].callback());
  tasks->abortAllSysInfoGatherer(s, u, heard[5].callback());
  tasks->abortAllSysInfoGathererOfTarget(s, u, heard[6].callback());
  tasks->abortAllSysInfoGathererNotOfTarget(s, none, heard[7].callback());
  for (const HeardFailures& h : heard) EXPECT_TRUE(h.codes.empty()) << "answered inside the call";
  main.drain();
  for (const HeardFailures& h : heard) EXPECT_EQ(h.codes, std::vector<hx::ErrorID>{hx::NoError});
}

TEST_F(TaskRegistry, SelectionsKeepRegistrationOrderAndSessionsDifferingInCaseStayApart)
{
  const auto lower = add(cSystemInformationTask, "Session~abc", "User~1");
  const auto upper = add(cSystemInformationTask, "Session~ABC", "User~2");
  const auto lowerToo = add(cSystemInformationTask, "Session~abc", "User~2");
  add(cFileManagerTask, "Session~abc", "User~1");
  EXPECT_EQ(raw(tasks->getTasks(cSystemInformationTask)),
            (std::vector<Task*>{upper.get(), lower.get(), lowerToo.get()}))
      << "byte order of the sessions, then registration order";
  EXPECT_EQ(raw(tasks->getTasks(cSystemInformationTask, SessionIdentity("Session~abc"))),
            (std::vector<Task*>{lower.get(), lowerToo.get()}));
  EXPECT_EQ(raw(tasks->getTasks(cSystemInformationTask, SessionIdentity("Session~ABC"))),
            (std::vector<Task*>{upper.get()}));
  EXPECT_EQ(raw(tasks->getTasks(cSystemInformationTask, SessionIdentity("Session~abc"), UserIdentity("User~2"))),
            (std::vector<Task*>{lowerToo.get()}));
  EXPECT_EQ(tasks->numOfTasks(cSystemInformationTask, SessionIdentity("Session~Abc")), 0u);
}

TEST_F(TaskRegistry, FileRelatedTasksComeUploadsDownloadsFileManagers)
{
  const SessionIdentity s("Session~1");
  const auto manager = add(cFileManagerTask, "Session~1", "User~a");
  const auto down = add(cDnDFileDownloadTransferTask, "Session~1", "User~b");
  const auto up = add(cDnDFileUploadTransferTask, "Session~1", "User~a");
  const auto elsewhere = add(cDnDFileUploadTransferTask, "Session~0", "User~a");
  add(cSystemInformationTask, "Session~1", "User~a");
  EXPECT_EQ(raw(tasks->getFileReleatedTasksOf(s)), (std::vector<Task*>{up.get(), down.get(), manager.get()}));
  EXPECT_TRUE(tasks->hasActiveFileTransfers());
  EXPECT_TRUE(tasks->hasActiveFileTransfers(s, UserIdentity("User~b")));
  EXPECT_FALSE(tasks->hasActiveFileTransfers(s, UserIdentity("User~c")));
  EXPECT_FALSE(tasks->hasActiveFileTransfers(SessionIdentity("Session~2")));

  LastingUserDescriptions participants;
  LastingUserDescription::Ptr b(new LastingUserDescription());
  b->userIdentity(Identity("User~b"));
  participants.push_back(b);
  std::vector<std::string> order;
  for (const auto& [task, name] : {std::pair{manager, "manager"}, std::pair{down, "down"}, std::pair{up, "up"},
                                   std::pair{elsewhere, "elsewhere"}})
    task->onAbort = [&order, name = std::string(name)] { order.push_back(name); };
  tasks->abortAllFileTransfersNotOfTarget(s, participants, TaskList::Failure());
  EXPECT_EQ(order, (std::vector<std::string>{"up", "manager"})) << "User~b takes part";
  order.clear();
  tasks->abortAllFileTransfersOfTarget(s, UserIdentity("User~b"), TaskList::Failure());
  EXPECT_EQ(order, (std::vector<std::string>{"down"}));
  order.clear();
  tasks->abortAllFileTransfers(TaskList::Failure());
  EXPECT_EQ(order, (std::vector<std::string>{"elsewhere", "up", "down", "manager"}));
  for (const auto& task : {manager, down, up, elsewhere}) task->onAbort.clear();
}

TEST_F(TaskRegistry, ATaskAddedTwiceIsListedTwiceAndErasedOncePerCall)
{
  SmartPtr<TestTask> task(new TestTask(cFileManagerTask, "Session~1", "User~u"));
  const SmartPtr<Task> same(task.get());
  tasks->addTask(same);
  tasks->addTask(same);
  tasks->addTask(SmartPtr<Task>());
  EXPECT_EQ(tasks->announcements, 2);
  EXPECT_EQ(tasks->numOfTasks(cFileManagerTask), 2u);
  tasks->eraseTask(same);
  EXPECT_EQ(tasks->numOfTasks(cFileManagerTask), 1u);
  EXPECT_EQ(tasks->announcements, 3);
  const SmartPtr<Task> stranger(new TestTask(cFileManagerTask, "Session~1", "User~u"));
  tasks->eraseTask(stranger);
  tasks->eraseTask(SmartPtr<Task>());
  EXPECT_EQ(tasks->announcements, 3) << "nothing erased, nothing announced";
  EXPECT_EQ(tasks->numOfTasks(cFileManagerTask), 1u);
  tasks->eraseTask(same);
  tasks->eraseTask(same);
  EXPECT_EQ(tasks->numOfTasks(cFileManagerTask), 0u);
  EXPECT_EQ(tasks->announcements, 4);
}

TEST_F(TaskRegistry, AnAbortReportsTheFirstErrorThatArrivesOnce)
{
  const SessionIdentity s("Session~1");
  const auto ok = add(cSystemInformationTask, "Session~1", "User~u");
  const auto first = add(cSystemInformationTask, "Session~1", "User~u");
  const auto second = add(cSystemInformationTask, "Session~1", "User~u");
  for (const auto& task : {ok, first, second}) task->autoAnswer = false;
  struct Case {
    std::vector<TestTask*> answerOrder;
    hx::ErrorID expected;
  };
  const Case cases[] = {
      {{ok.get(), first.get(), second.get()}, hx::sl_TimeOut},
      {{ok.get(), second.get(), first.get()}, hx::sl_WrongState},
  };
  for (const Case& c : cases) {
    HeardFailures heard;
    tasks->abortAllSysInfoGatherer(s, heard.callback());
    for (TestTask* task : c.answerOrder)
      task->answer(task == ok.get() ? hx::NoError : task == first.get() ? hx::sl_TimeOut : hx::sl_WrongState);
    EXPECT_TRUE(heard.codes.empty());
    main.drain();
    EXPECT_EQ(heard.codes, std::vector<hx::ErrorID>{c.expected});
  }

  // Until the last task answered there is no result.
  HeardFailures partial;
  tasks->abortAllSysInfoGathererOfTarget(s, UserIdentity("User~u"), partial.callback());
  ok->answer(hx::NoError);
  first->answer(hx::NoError);
  main.drain();
  EXPECT_TRUE(partial.codes.empty());
  second->answer(hx::NoError);
  main.drain();
  EXPECT_EQ(partial.codes, std::vector<hx::ErrorID>{hx::NoError});
  EXPECT_EQ(ok->aborts, 3);
}

TEST_F(TaskRegistry, BothSysInfoFormsWithAUserAbortTheSameTasks)
{
  const SessionIdentity s("Session~1");
  const auto mine = add(cSystemInformationTask, "Session~1", "User~me");
  const auto other = add(cSystemInformationTask, "Session~1", "User~other");
  tasks->abortAllSysInfoGatherer(s, UserIdentity("User~me"), TaskList::Failure());
  EXPECT_EQ(mine->aborts, 1);
  EXPECT_EQ(other->aborts, 0);
  tasks->abortAllSysInfoGathererOfTarget(s, UserIdentity("User~me"), TaskList::Failure());
  EXPECT_EQ(mine->aborts, 2);
  EXPECT_EQ(other->aborts, 0);
}

TEST_F(TaskRegistry, AnAbortSurvivesTasksThatEraseThemselvesAndAcceptsAnEmptyCallback)
{
  const SessionIdentity s("Session~1");
  std::vector<SmartPtr<TestTask>> held;
  for (const char* type : {cDnDFileUploadTransferTask, cDnDFileDownloadTransferTask, cFileManagerTask}) {
    SmartPtr<TestTask> task(new TestTask(type, "Session~1", "User~u"));
    TestTask* self = task.get();
    task->onAbort = [this, self] { tasks->eraseTask(SmartPtr<Task>(self)); };
    tasks->addTask(SmartPtr<Task>(task.get()));
    held.push_back(task);
  }
  held.clear();  // only the registry holds them now
  tasks->abortAllFileTransfers(s, TaskList::Failure());
  EXPECT_FALSE(tasks->hasActiveFileTransfers());
  main.drain();

  const auto a = add(cFileManagerTask, "Session~2");
  const auto b = add(cFileManagerTask, "Session~2");
  a->onAbort = [this, a] { tasks->eraseTask(SmartPtr<Task>(a.get())); };
  a->autoAnswer = b->autoAnswer = false;
  HeardFailures heard;
  tasks->abortAllFileTransfers(SessionIdentity("Session~2"), heard.callback());
  EXPECT_EQ(b->aborts, 1) << "the list was complete before the first abort";
  a->answer(hx::NoError);
  b->answer(hx::dl_WrongLockCode);
  main.drain();
  EXPECT_EQ(heard.codes, std::vector<hx::ErrorID>{hx::dl_WrongLockCode});
  a->onAbort.clear();
}

TEST_F(TaskRegistry, AFileManagerAndTheJournalAreActivatedInsteadOfCreatedTwice)
{
  std::vector<std::string> made;
  tasks->setFileManagerTaskCreator([&made, this](TaskList::Repository repository, const SessionIdentity& session) {
    made.push_back("manager " + session + (repository == tasks->repository() ? " repo" : " other"));
  });
  tasks->setSupportJournalCreator([&made](TaskList::Repository) { made.push_back("journal"); });
  const auto older = add(cFileManagerTask, "Session~1");
  const auto newer = add(cFileManagerTask, "Session~1");
  tasks->createAndStartFileManagerTask(SessionIdentity("Session~1"));
  EXPECT_EQ(older->activations, 1);
  EXPECT_EQ(newer->activations, 0);
  EXPECT_TRUE(made.empty());
  tasks->createAndStartFileManagerTask(SessionIdentity("Session~2"));
  EXPECT_EQ(made, std::vector<std::string>{"manager Session~2 repo"});

  tasks->createAndStartSupportJournalTask();
  EXPECT_EQ(made.back(), "journal");
  const auto journal = add(cStartSupportJournalTask, "Session~9");
  tasks->createAndStartSupportJournalTask();
  EXPECT_EQ(journal->activations, 1) << "a journal of any session";
  EXPECT_EQ(made.size(), 2u);
}

TEST_F(TaskRegistry, EachCreatorGetsTheRepositoryAndItsArgumentsInItsOrder)
{
  std::vector<std::string> calls;
  const UserIdentity u("User~u");
  const SessionIdentity s("Session~s");
  const auto note = [&calls](const std::string& line) { calls.push_back(line); };
  const auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
  tasks->setCreateReportCreator([&](TaskList::Repository, const hx::io::Path& path, const TaskList::Done& done) {
    note("report " + path.getPath());
    done();
  });
  tasks->setDragAndDropUploadCreator([&](TaskList::Repository, const UserIdentity& user, const SessionIdentity& session,
                                         const TaskList::Paths& paths, const std::string& folder, bool on,
                                         const TaskList::Result& result, const TaskList::Failure&) {
    note("upload " + user + " " + session + " " + paths.at(0) + " " + folder + " " + flag(on));
    result("[]");
  });
  tasks->setDragAndDropDownloadCreator([&](TaskList::Repository, const UserIdentity& user,
                                           const SessionIdentity& session, const TaskList::Paths& paths,
                                           const std::string& folder, bool on, const TaskList::Result&,
                                           const TaskList::Failure& failure) {
    note("download " + user + " " + session + " " + paths.at(0) + " " + folder + " " + flag(on));
    failure(hx::NoError);
  });
  tasks->setSystemInfoCreator([&](TaskList::Repository, const SmartPtr<User>& user, const SmartPtr<Session>& session) {
    note(std::string("sysinfo ") + (user ? "user" : "none") + " " + (session ? "session" : "none"));
  });
  tasks->setInstallRemoteHostCreator([&](TaskList::Repository, const UserIdentity& user,
                                         const SessionIdentity& session) { note("install " + user + " " + session); });
  tasks->setZUD_ActivationCreator([&](TaskList::Repository, const UserIdentity& user, const SessionIdentity& session) {
    note("zud " + user + " " + session);
  });
  tasks->setDAZ_ActivationCreator([&](TaskList::Repository, const UserIdentity& user, const SessionIdentity& session,
                                      const std::string& text, bool on) {
    note("daz " + user + " " + session + " " + text + " " + flag(on));
  });
  tasks->setToolExecutionCreator([&](TaskList::Repository, const std::string& a, const std::string& b,
                                     const std::string& c, const UserIdentity& user, const SessionIdentity& session) {
    note("tool " + a + b + c + " " + user + " " + session);
  });
  tasks->setKelbarrowDiagnosisExecutionCreator(
      [&](TaskList::Repository, const UserIdentity& user, const SessionIdentity& session, bool on) {
        note("diagnosis " + user + " " + session + " " + flag(on));
      });
  tasks->setCreateRemoteAccessToConsoleCreator(
      [&](TaskList::Repository, const SmartPtr<AssignedComputer>& computer, const TaskList::SessionResult&) {
        note("console " + computer->computerIdentity());
      });
  tasks->setCreateRemoteAccessToUserCreator([&](TaskList::Repository, const SmartPtr<AssignedComputer>& computer,
                                                const SmartPtr<User>& user, const TaskList::SessionResult&) {
    note("to user " + computer->computerIdentity() + " " + (user ? "user" : "none"));
  });
  tasks->setRemoteDiagnosisAttachCreator([&](TaskList::Repository, const UserIdentity& user,
                                             const SessionIdentity& session, bool on, const std::string& text) {
    note("attach " + user + " " + session + " " + flag(on) + " " + text);
  });

  int done = 0;
  EXPECT_TRUE(tasks->hasCreateReportCreator());
  tasks->createAndStartCreateReportTask(hx::io::Path("/tmp/report.pdf", true), [&done] { ++done; });
  int results = 0;
  tasks->createAndStartFileUpload(u, s, {"/a"}, "/in", true, [&results](const std::string&) { ++results; },
                                  TaskList::Failure());
  tasks->createAndStartFileDownload(u, s, {"/b"}, "", false, TaskList::Result(),
                                    [&results](hx::ErrorID) { ++results; });
  const AssignedComputer::Ptr computer = AssignedComputer::create(ComputerIdentity("pc3"), nullptr, nullptr);
  tasks->createAndStartSystemInformationTask(SmartPtr<Session>(), SmartPtr<User>());
  tasks->createAndStartInstallRemoteHostTask(u, s);
  tasks->createAndStartZUD_Activation(u, s);
  tasks->createAndStartDAZ_Activation(u, s, "t", true);
  tasks->createAndStartToolExecutionTask("1", "2", "3", u, s);
  tasks->createAndStartKelbarrowDiagnosisExecutionTask(u, s, false);
  tasks->createAndStartRemoteAccessToRH_Console(computer, TaskList::SessionResult());
  tasks->createAndStartRemoteAccessToRH_User(SmartPtr<User>(), computer, TaskList::SessionResult());
  tasks->createAndAttachKelbarrowDiagnosisExecutionTask(u, s, true, "x");
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "report /tmp/report.pdf", "upload User~u Session~s /a /in true",
                       "download User~u Session~s /b  false", "sysinfo none none", "install User~u Session~s",
                       "zud User~u Session~s", "daz User~u Session~s t true", "tool 123 User~u Session~s",
                       "diagnosis User~u Session~s false", "console Computer~pc3", "to user Computer~pc3 none",
                       "attach User~u Session~s true x"}));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(results, 2);
}

TEST_F(TaskRegistry, WithoutCreatorsTheOperationsAnswerWrongStateOrWarnAndNeverThrow)
{
  norvale::testing::LogCapture log;
  const UserIdentity u("User~u");
  const SessionIdentity s("Session~s");
  HeardFailures upload, download;
  int done = 0;
  EXPECT_FALSE(tasks->hasCreateReportCreator());
  EXPECT_NO_THROW({
    tasks->createAndStartFileUpload(u, s, {"/a"}, "", false, TaskList::Result(), upload.callback());
    tasks->createAndStartFileDownload(u, s, {"/a"}, "", false, TaskList::Result(), download.callback());
    tasks->createAndStartFileUpload(u, s, {"/a"}, "", false, TaskList::Result(), TaskList::Failure());
    tasks->createAndStartCreateReportTask(hx::io::Path("/tmp/r.pdf", true), [&done] { ++done; });
    tasks->createAndStartFileManagerTask(s);
    tasks->createAndStartSupportJournalTask();
    tasks->createAndStartSystemInformationTask(SmartPtr<Session>(), SmartPtr<User>());
    tasks->createAndStartInstallRemoteHostTask(u, s);
    tasks->createAndStartZUD_Activation(u, s);
    tasks->createAndStartDAZ_Activation(u, s, "t", true);
    tasks->createAndStartToolExecutionTask("1", "2", "3", u, s);
    tasks->createAndStartKelbarrowDiagnosisExecutionTask(u, s, false);
    tasks->createAndStartRemoteAccessToRH_Console(AssignedComputer::Ptr(), TaskList::SessionResult());
    tasks->createAndStartRemoteAccessToRH_User(SmartPtr<User>(), AssignedComputer::Ptr(), TaskList::SessionResult());
    tasks->createAndAttachKelbarrowDiagnosisExecutionTask(u, s, true, "x");
  });
  EXPECT_TRUE(upload.codes.empty() && download.codes.empty()) << "answered inside the call";
  main.drain();
  EXPECT_EQ(upload.codes, std::vector<hx::ErrorID>{hx::sl_WrongState});
  EXPECT_EQ(download.codes, std::vector<hx::ErrorID>{hx::sl_WrongState});
  EXPECT_EQ(done, 0) << "no report is started, and its done never comes";
  const auto warnings = log.linesWith("no creator is installed");
  ASSERT_EQ(warnings.size(), 11u);
  EXPECT_NE(warnings.front().text.find("createAndStartFileManagerTask"), std::string::npos);
  EXPECT_TRUE(log.linesWith("CreateReport").empty());
}

TEST_F(TaskRegistry, ClearAbortsWithoutAwaitingAndResetsHooksAndParent)
{
  tasks->setCreateReportCreator([](TaskList::Repository, const hx::io::Path&, const TaskList::Done&) {});
  tasks->setDragAndDropUploadCreator({[](TaskList::Repository, const UserIdentity&, const SessionIdentity&,
                                         const TaskList::Paths&, const std::string&, bool, const TaskList::Result&,
                                         const TaskList::Failure&) { FAIL() << "a cleared hook ran"; }});
  QWidget* const someWidget = reinterpret_cast<QWidget*>(0x1000);
  tasks->setParent(someWidget);
  EXPECT_EQ(tasks->parent(), someWidget);
  const auto one = add(cFileManagerTask, "Session~1");
  const auto two = add(cSystemInformationTask, "Session~2");
  two->onAbort = [this, two] { tasks->eraseTask(SmartPtr<Task>(two.get())); };
  const int before = tasks->announcements;
  tasks->clear();
  EXPECT_EQ(one->aborts, 1);
  EXPECT_EQ(one->emptyCallbacks, 1);
  EXPECT_EQ(two->aborts, 1);
  EXPECT_EQ(tasks->announcements, before + 1) << "only the task's own erasure announced";
  EXPECT_FALSE(tasks->hasTasksOf(cFileManagerTask));
  EXPECT_FALSE(tasks->hasCreateReportCreator());
  EXPECT_EQ(tasks->parent(), nullptr);
  HeardFailures refused;
  tasks->createAndStartFileUpload(UserIdentity("User~u"), SessionIdentity("Session~1"), {"/a"}, "", false,
                                  TaskList::Result(), refused.callback());
  main.drain();
  EXPECT_EQ(refused.codes, std::vector<hx::ErrorID>{hx::sl_WrongState});
  two->onAbort.clear();
}

}  // namespace
