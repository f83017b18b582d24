// The logged-on and the console user: their remote functions, the answers a
// person's decision turns into, the hooks and their order, the install and
// administrator-rights requests, the gate of what acts on the computer (with
// the local computer's double and with the real one), the local inquiry
// state, and the quit mark with its catcher's lifetime.
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/impl/LocalComputerImpl.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LastingUserDescriptions.h"
#include "domainmodel/user/LocalInquiryState.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "domainmodel/user/TemporaryUserDescription.h"
#include "private/TiremCoreApplication.h"
#include "process/ExecuteServiceImpl.h"
#include "support/ApplicationChild.h"
#include "support/LocalInquiryStates.h"
#include "support/MainThreadQueue.h"
#include "support/RemoteAnswers.h"
#include "support/SharedStore.h"
#include "support/StoreClient.h"
#include "support/UserWorld.h"
#include "threading/ThreadInfo.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace application::dm;
using namespace application::testing;

// The answers of one remote call, in order: "result <text>" or the code.
struct AnswersOnMainThread {
  std::vector<std::string> got;
  bool onMainThread = true;
  SmartPtr<hx::threading::ThreadInfo> main = hx::threading::currentThreadInfo();
  User::Result onResult()
  {
    return [this](const std::string& text) {
      note();
      got.push_back("result " + text);
    };
  }
  User::Failure onError()
  {
    return [this](hx::ErrorID error) {
      note();
      got.push_back(code(error));
    };
  }
  void note()
  {
    if (hx::threading::currentThreadInfo() != main) onMainThread = false;
  }
};

// Stands in for the execution service: keeps the result callback of a
// rights request, to answer it when the test says.
class FakeExecuteService : public ::service::ExecuteServiceImpl {
public:
  std::vector<StartResult> requests;
  void obtainRootRightsForCurrentSession(const ::service::SystemAccount&, unsigned, const StartResult& onResult) override
  {
    requests.push_back(onResult);
  }
};

// A question hook that keeps what it was asked.
struct QuestionsAsked {
  std::vector<LoggedOnUser::AnswerCallback> answers;
  std::vector<std::string> questions;
  LoggedOnUser::QuestionHook hook(const std::string& who)
  {
    return [this, who](const LoggedOnUser::AnswerCallback& answer, const UserIdentity& asking,
                       const std::string& title, const std::string& text) {
      answers.push_back(answer);
      questions.push_back(who + "|" + asking + "|" + title + "|" + text);
    };
  }
};

const std::string cAsking = R"(["home-b/Supporter~1"])";

class LoggedOnUserTest : public ::testing::Test {
protected:
  // Makes the user attend the local computer's inquiry, assigned or not,
  // finished or not.
  using Attend = std::function<void(const SmartPtr<User>& user, bool assigned, bool finished)>;
  void expectTheGate(const Attend& attend);

  LoggedOnUserTest()
  {
    for (UserProcess* p : {&a, &b}) {
      p->facade->distributedDO_Repo()->creator().registerType<LoggedOnUser>();
      p->facade->distributedDO_Repo()->creator().registerType<ConsoleUser>();
    }
    a.services.registerType("ExecuteService", SmartPtr<::service::Service>(execute.get()));
  }
  ~LoggedOnUserTest() override { main.drain(); }

  SmartPtr<LoggedOnUser> owned()
  {
    const SmartPtr<LoggedOnUser> user = a.createUser<LoggedOnUser>();
    main.drain();
    return user;
  }
  template <class Kind>
  SmartPtr<Kind> copyOf(const std::string& address)
  {
    Answer answer;
    b.facade->distributedDO_Repo()->find(address, answer.onObject(), answer.onError());
    main.drain();
    return answer.as<Kind>();
  }
  // A peer's call of the owner's function with the JSON parameters.
  void call(const SmartPtr<User>& user, const std::string& name, const std::string& params, AnswersOnMainThread& answers)
  {
    a.rpc->rcv()->invoke(user->getIdentity() + "::" + name, "home-b", params, answers.onResult(),
                         answers.onError());
  }
  // A new owned user asked for consent through the main view's hook.
  SmartPtr<LoggedOnUser> askedThroughMainView(QuestionsAsked& asked, AnswersOnMainThread& answers)
  {
    const SmartPtr<LoggedOnUser> user = owned();
    user->hookGeneralConfirmationRequestFromMainView(asked.hook("main"));
    call(user, "askForAllowRemoteSupport", cAsking, answers);
    main.drain();
    return user;
  }
  // The local computer's current inquiry in the given state, attended by
  // `user`.
  SmartPtr<FakeRdModel> attendWith(const SmartPtr<User>& user, bool assigned, bool finished = false)
  {
    SmartPtr<FakeRdModel> model(new FakeRdModel);
    model->id = InquiryIdentity("55");
    model->assigned = assigned;
    model->finished = finished;
    a.attend(SmartPtr<InquiryRdModelProjection>(model.get()), user);
    return model;
  }

  MainThreadQueue main;
  SharedStore shared;
  UserProcess a{shared, "home-a"};
  UserProcess b{shared, "home-b"};
  SmartPtr<FakeExecuteService> execute{new FakeExecuteService};
};


TEST_F(LoggedOnUserTest, RegistersItsFiveFunctionsAfterTheTenOnEveryCopy)
{
  std::vector<std::string> expected = cBaseFunctions;
  for (const char* name : {"askForAllowRemoteSupport", "askForAllowRemoteHostAccess", "installRemoteHost",
                           "obtainRootRights", "askForConfirmation"})
    expected.push_back(name);
  const SmartPtr<LoggedOnUser> user = owned();
  EXPECT_EQ(user->functionOrder(), expected);
  const SmartPtr<LoggedOnUser> copy = copyOf<LoggedOnUser>(user->getAddr());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->functionOrder(), expected);
  EXPECT_TRUE(copy->isLoggedOnUser());

  // Only the owner receives: the copy's process has no receiver.
  AnswersOnMainThread answers;
  b.rpc->rcv()->invoke(copy->getIdentity() + "::askForAllowRemoteSupport", "home-c", cAsking, answers.onResult(),
                       answers.onError());
  main.drain();
  EXPECT_EQ(answers.got, (std::vector<std::string>{code(hx::sl_UnknownMethod)}));
}

TEST_F(LoggedOnUserTest, TheOwnerTakesItsNamesAndACopyReadsNone)
{
  a.os->user = "anna";
  a.config->setUserAlias("Anna A.");
  const SmartPtr<LoggedOnUser> user = owned();
  EXPECT_EQ(user->logonName(), "anna");
  EXPECT_EQ(user->alias(), "Anna A.");
  EXPECT_EQ(user->displayName(), "Anna A.");

  b.os->user = "other";
  const SmartPtr<LoggedOnUser> copy = copyOf<LoggedOnUser>(user->getAddr());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->logonName(), "anna") << "from the record, not from its own process";
  EXPECT_FALSE(copy->boundLocalComputerInquiry());
}

TEST_F(LoggedOnUserTest, AnswersOfTheGeneralConfirmation)
{
  const SmartPtr<LoggedOnUser> user = owned();
  QuestionsAsked asked;
  user->hookGeneralConfirmationRequestFromMainView(asked.hook("main"));
  const std::string cancelled = code(hx::hx_CanceldSubscription);
  struct Row {
    int answer;
    std::vector<std::string> got;
  };
  const Row rows[] = {
      {0, {"result []", cancelled}},
      {1, {code(hx::hx_UserCanceldAction), cancelled}},
      {2, {code(hx::sl_TimeOut), cancelled}},
      {3, {code(hx::hx_UserCanceldAction), cancelled}},
      {4, {code(hx::sl_WrongState), cancelled}},
      {7, {code(hx::hx_UserCanceldAction), cancelled}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer);
    AnswersOnMainThread answers;
    a.log.events.clear();
    call(user, "askForConfirmation", R"(["home-b/Supporter~1","Titel","Darf ich?",27])", answers);
    main.drain();
    ASSERT_EQ(asked.answers.size(), 1u);
    EXPECT_EQ(asked.questions.back(), "main|home-b/Supporter~1|Titel|Darf ich?");
    EXPECT_EQ(a.log.events, (std::vector<std::string>{"27 " + user->displayName()}));
    EXPECT_TRUE(answers.got.empty()) << "nothing before the person answers";
    asked.answers.front()(static_cast<User::UserAnswer>(row.answer));
    EXPECT_EQ(answers.got, row.got);
    asked.answers.clear();
  }
}

TEST_F(LoggedOnUserTest, TheConsentsAskTheSameQuestionUnderTheirOwnLogEvents)
{
  const SmartPtr<LoggedOnUser> user = owned();
  QuestionsAsked asked;
  user->hookGeneralConfirmationRequestFromRHTray(asked.hook("tray"));
  const std::string question = "tray|home-b/Supporter~1|Zugriffsanfrage|%1 möchte mit dem Support beginnen. Stimmen Sie zu?";
  AnswersOnMainThread support, access;
  call(user, "askForAllowRemoteSupport", cAsking, support);
  call(user, "askForAllowRemoteHostAccess", cAsking, access);
  main.drain();
  EXPECT_EQ(asked.questions, (std::vector<std::string>{question, question}));
  EXPECT_EQ(a.log.events, (std::vector<std::string>{"17 " + user->displayName(), "16 " + user->displayName()}));
}

TEST_F(LoggedOnUserTest, TheMainViewIsAskedBeforeTheTray)
{
  const SmartPtr<LoggedOnUser> user = owned();
  QuestionsAsked asked;
  user->hookGeneralConfirmationRequestFromRHTray(asked.hook("tray"));
  user->hookGeneralConfirmationRequestFromMainView(asked.hook("main"));
  AnswersOnMainThread first, second;
  call(user, "askForAllowRemoteSupport", cAsking, first);
  main.drain();
  user->unhookGeneralConfirmationRequestFromMainView();
  call(user, "askForAllowRemoteSupport", cAsking, second);
  main.drain();
  ASSERT_EQ(asked.questions.size(), 2u);
  EXPECT_EQ(asked.questions[0].substr(0, 5), "main|");
  EXPECT_EQ(asked.questions[1].substr(0, 5), "tray|");
}

TEST_F(LoggedOnUserTest, WithoutAHookTheEventIsLoggedAndTheQuestionRefusedAtOnce)
{
  const SmartPtr<LoggedOnUser> user = owned();
  AnswersOnMainThread answers;
  a.log.events.clear();
  user->askForAllowRemoteSupport("home-b", UserIdentity("home-b/Supporter~1"), answers.onResult(),
                                 answers.onError());
  EXPECT_EQ(a.log.events, (std::vector<std::string>{"17 " + user->displayName()}));
  EXPECT_EQ(answers.got,
            (std::vector<std::string>{code(hx::hx_UserCanceldAction), code(hx::hx_CanceldSubscription)}));
}

TEST_F(LoggedOnUserTest, AHookAnsweringFromAnotherThreadIsServedOnTheUsersThread)
{
  QuestionsAsked asked;
  AnswersOnMainThread answers;
  askedThroughMainView(asked, answers);
  ASSERT_EQ(asked.answers.size(), 1u);
  std::thread([&] { asked.answers.front()(User::AnswerAgreed); }).join();
  EXPECT_TRUE(answers.got.empty()) << "queued to the user's thread";
  main.drain();
  EXPECT_EQ(answers.got, (std::vector<std::string>{"result []", code(hx::hx_CanceldSubscription)}));
  EXPECT_TRUE(answers.onMainThread);
}

TEST_F(LoggedOnUserTest, AnAnswerAfterShutDownReachesNothing)
{
  QuestionsAsked asked;
  AnswersOnMainThread answers;
  const SmartPtr<LoggedOnUser> user = askedThroughMainView(asked, answers);
  ASSERT_EQ(asked.answers.size(), 1u);
  user->onShutdownBegin();
  asked.answers.front()(User::AnswerAgreed);
  main.drain();
  EXPECT_TRUE(answers.got.empty());
}

TEST_F(LoggedOnUserTest, InstallingTheRemoteHost)
{
  const std::string params = R"([["admin","","dom"],"CompanyAccountName~4711"])";
  const std::string start = "34 ", refused = "37 ";
  struct Row {
    const char* what;
    bool questionHook;
    int answer;
    bool startHook;
    std::vector<std::string> events;
    std::vector<std::string> got;
    bool started;
  };
  const std::string cancelled = code(hx::hx_CanceldSubscription);
  const Row rows[] = {
      {"no question hook", false, 0, true, {start}, {code(hx::sl_WrongState), cancelled}, false},
      {"refused", true, 1, true, {start, refused}, {code(hx::hx_UserCanceldAction)}, false},
      {"agreed", true, 0, true, {start}, {"result started"}, true},
      {"any other answer starts too", true, 2, true, {start}, {"result started"}, true},
      {"start hook emptied", true, 0, false, {start}, {code(hx::sl_WrongState), cancelled}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const SmartPtr<LoggedOnUser> user = owned();
    std::vector<LoggedOnUser::AnswerCallback> asked;
    std::vector<std::string> started;
    if (row.questionHook)
      user->hookAskForAllowInstall([&](const LoggedOnUser::AnswerCallback& answer) { asked.push_back(answer); });
    user->hookStartDownloadAndInstallRH(
        [&](const CompanyAccountNameIdentity& company, const User::Result& onResult, const User::Failure&) {
          started.push_back(company);
          onResult("started");
        });
    a.log.events.clear();
    AnswersOnMainThread answers;
    call(user, "installRemoteHost", params, answers);
    main.drain();
    if (row.questionHook) {
      ASSERT_EQ(asked.size(), 1u);
      // The view closes between the answer and the start.
      if (!row.startHook) user->unhookStartDownloadAndInstallRH();
      asked.front()(static_cast<User::UserAnswer>(row.answer));
      EXPECT_TRUE(started.empty()) << "the start waits for the next turn";
      main.drain();
    }
    std::vector<std::string> events;
    for (const std::string& e : a.log.events) events.push_back(e.substr(0, 3));
    EXPECT_EQ(events, row.events);
    EXPECT_EQ(answers.got, row.got);
    EXPECT_EQ(started, row.started ? std::vector<std::string>{"CompanyAccountName~4711"} : std::vector<std::string>{});
  }
}

TEST_F(LoggedOnUserTest, ObtainingRootRightsOneRequestAtATime)
{
  const SmartPtr<LoggedOnUser> user = owned();
  attendWith(user, true);
  main.drain();
  const std::string params = R"([["admin","","dom"],5000])";
  AnswersOnMainThread first, second, third;
  call(user, "obtainRootRights", params, first);
  call(user, "obtainRootRights", params, second);
  main.drain();
  ASSERT_EQ(execute->requests.size(), 1u) << "the second never reaches the service";
  EXPECT_EQ(user->obtainRootRightsState(), LoggedOnUser::ObtainRootRightsRunning);
  EXPECT_EQ(second.got, (std::vector<std::string>{code(hx::hx_ServiceAlreadyRunning)}));

  // The service answers from a pool thread; the failure arrives once, on
  // the user's thread.
  std::thread([&] { execute->requests.front()(hx::sl_TimeOut, -1); }).join();
  EXPECT_TRUE(first.got.empty());
  main.drain();
  EXPECT_EQ(first.got, (std::vector<std::string>{code(hx::sl_TimeOut)}));
  EXPECT_TRUE(first.onMainThread);
  EXPECT_EQ(user->obtainRootRightsState(), LoggedOnUser::ObtainRootRightsIdle);

  call(user, "obtainRootRights", params, third);
  main.drain();
  ASSERT_EQ(execute->requests.size(), 2u);
  execute->requests.back()(hx::NoError, 4711);
  main.drain();
  EXPECT_EQ(third.got, (std::vector<std::string>{"result []", code(hx::hx_CanceldSubscription)}));
}

// What acts on the computer is served only while a supporter holds the
// local computer's open inquiry; `attend` makes the user attend one.
TEST_F(LoggedOnUserTest, TheGateOfFunctionsThatActOnTheComputer)
{
  expectTheGate([this](const SmartPtr<User>& user, bool assigned, bool finished) {
    attendWith(user, assigned, finished);
  });
}

// The same through the real local computer, whose inquiry membership is a
// double.
TEST_F(LoggedOnUserTest, TheGateOfFunctionsThatActOnTheComputerWithTheRealLocalComputer)
{
  application::service::LocalDO_Repository& local = *a.facade->localRepo();
  local.remove(SmartPtr<DomainObject>(a.computer.get()));
  a.facade->serverDO_Repo()->creator().registerType<Computer>();
  local.creator().registerType<FakeLocalComputerInquiry>();
  local.creator().registerType<LocalComputerImpl>();
  const SmartPtr<LocalComputer> real = a.facade->instance<LocalComputer>();
  ASSERT_TRUE(checkedCast<LocalComputerImpl>(real));
  main.drain();
  const SmartPtr<FakeLocalComputerInquiry> membership =
      checkedCast<FakeLocalComputerInquiry>(real->localComputerInquiry());
  ASSERT_TRUE(membership);
  expectTheGate([&](const SmartPtr<User>& user, bool assigned, bool finished) {
    SmartPtr<FakeRdModel> model(new FakeRdModel);
    model->id = InquiryIdentity("55");
    model->assigned = assigned;
    model->finished = finished;
    membership->current = SmartPtr<InquiryRdModelProjection>(model.get());
    membership->myself = user;
    membership->notifyChange();
  });
}

void LoggedOnUserTest::expectTheGate(const Attend& attend)
{
  struct Row {
    const char* what;
    bool attended, assigned, finished;
    bool served;
  };
  const Row rows[] = {
      {"no inquiry", false, false, false, false},
      {"new, not assigned", true, false, false, false},
      {"assigned", true, true, false, true},
      {"assigned but finished", true, true, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    execute->requests.clear();
    const SmartPtr<LoggedOnUser> user = owned();
    if (row.attended) attend(SmartPtr<User>(user.get()), row.assigned, row.finished);
    main.drain();
    AnswersOnMainThread rights, files;
    call(user, "obtainRootRights", R"([["admin","","dom"],5000])", rights);
    call(user, "checkForExistingFilesInTargetPath", R"([["/nothing/here.txt"],"/tmp"])", files);
    main.drain();
    EXPECT_EQ(execute->requests.size(), row.served ? 1u : 0u);
    EXPECT_EQ(rights.got, row.served ? std::vector<std::string>{} : std::vector<std::string>{code(hx::sl_WrongState)});
    ASSERT_EQ(files.got.size(), 1u);
    EXPECT_EQ(files.got.front() == code(hx::sl_WrongState), !row.served) << files.got.front();
    if (row.served) execute->requests.front()(hx::NoError, 1);
    main.drain();
  }
}

// Both kinds follow the local computer's inquiry the same way.
template <class Kind>
class LocalInquiryStateTest : public LoggedOnUserTest {};
using Kinds = ::testing::Types<LoggedOnUser, ConsoleUser>;
TYPED_TEST_SUITE(LocalInquiryStateTest, Kinds);

TYPED_TEST(LocalInquiryStateTest, FollowsTheCurrentInquiryOfItsOwnComputer)
{
  for (const LocalInquiryStateRow& row : localInquiryStateRows()) {
    SCOPED_TRACE(row.what);
    SmartPtr<FakeRdModel> model(new FakeRdModel);
    model->id = InquiryIdentity("55");
    row.shape(*model);
    SmartPtr<FakeLocalComputerInquiry> membership(new FakeLocalComputerInquiry);
    this->a.computer->membership = SmartPtr<LocalComputerInquiry>(membership.get());
    const SmartPtr<TypeParam> user = this->a.template createUser<TypeParam>();
    membership->current = SmartPtr<InquiryRdModelProjection>(model.get());
    membership->myself = SmartPtr<User>(user.get());
    this->main.drain();
    EXPECT_EQ(user->inquiryIdentity(), "Inquiry~55");
    EXPECT_EQ(user->currentLocalComputerInquiryState(), row.state);

    // Reserved: none holds, the identity stays set and the state stays.
    model->fresh = model->assigned = model->finished = model->erased = false;
    membership->notifyChange();
    this->main.drain();
    EXPECT_EQ(user->inquiryIdentity(), "Inquiry~55");
    EXPECT_EQ(user->currentLocalComputerInquiryState(), row.state);

    // Another of the computer's users takes part: nothing is this user's.
    membership->myself = SmartPtr<User>(this->a.template createUser<LoggedOnUserKind>().get());
    membership->notifyChange();
    this->main.drain();
    EXPECT_TRUE(user->inquiryIdentity().empty());
    EXPECT_EQ(user->currentLocalComputerInquiryState(), local_inquiry::cNone);
  }
}

TEST_F(LoggedOnUserTest, TheConsoleUserIsCalledConsoleAndAsksNothing)
{
  a.os->host = "host1";
  a.os->user = "anna";
  const SmartPtr<ConsoleUser> console = a.createUser<ConsoleUser>();
  main.drain();
  EXPECT_EQ(console->functionOrder(), cBaseFunctions);
  EXPECT_EQ(console->displayName(), "Console (host1)");
  EXPECT_EQ(console->logonPath(), "pc1/Console");
  const SmartPtr<ConsoleUser> copy = copyOf<ConsoleUser>(console->getAddr());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->logonName(), "Console");
  EXPECT_TRUE(copy->isConsole());
  EXPECT_FALSE(copy->isLoggedOnUser());

  bool refused = false;
  copy->invoke("askForAllowRemoteSupport", &LoggedOnUser::askForAllowRemoteSupport,
               UserIdentity("home-b/Supporter~1"), boost::function<void()>([] {}),
               boost::function<void(hx::ErrorID)>([&](hx::ErrorID e) { refused = e == hx::sl_UnknownMethod; }));
  main.drain();
  EXPECT_TRUE(refused);
  EXPECT_TRUE(b.rpc->calls.empty());
}

TEST_F(LoggedOnUserTest, TheConsoleUserTellsItsActiveDesktopByBitZero)
{
  const SmartPtr<ConsoleUser> console = a.createUser<ConsoleUser>();
  main.drain();
  const std::pair<unsigned, bool> rows[] = {{1u, true}, {3u, true}, {2u, false}, {0u, false}};
  for (const auto& [bits, active] : rows) {
    a.os->desktops = bits;
    EXPECT_EQ(console->hasActiveDesktop(), active) << bits;
  }
}

// ---- the quit mark: in a child with an application object of its own -----

TEST(LoggedOnUserQuit, AQuitMarksTheOwnedUserLoggedOffAndDroppedCopiesLeaveNothing)
{
  norvale::testing::expectChildPassed(norvale::testing::runWithApplication<hx::TiremCoreApplication>(
      [](hx::TiremCoreApplication& app) {
        MainThreadQueue main;
        SharedStore shared;
        UserProcess a{shared, "home-a"};
        a.facade->distributedDO_Repo()->creator().registerType<LoggedOnUser>();
        const SmartPtr<LoggedOnUser> user = a.createUser<LoggedOnUser>();
        main.drain();
        ASSERT_TRUE(user->hasQuitCatcher());
        {
          UserProcess b{shared, "home-b"};
          b.facade->distributedDO_Repo()->creator().registerType<LoggedOnUser>();
          for (int i = 0; i < 50; ++i) {
            Answer answer;
            b.facade->distributedDO_Repo()->find(user->getAddr(), answer.onObject(), answer.onError());
            main.drain();
            const SmartPtr<LoggedOnUser> copy = answer.as<LoggedOnUser>();
            ASSERT_TRUE(copy);
            EXPECT_TRUE(copy->hasQuitCatcher());
          }
        }  // every copy goes with its repository
        main.drain();
        const SmartPtr<LoggedOnUser> shutDown = a.createUser<LoggedOnUser>("pc2");
        main.drain();
        shutDown->onShutdownBegin();
        EXPECT_FALSE(shutDown->hasQuitCatcher());

        QTimer::singleShot(0, [&app] { app.exit(hx::hx_Quit); });
        EXPECT_EQ(app.exec(), hx::hx_Quit);
        EXPECT_EQ(user->storedLifeSign(), ActiveDesktop | LoggedOff) << "the main sign stays";
        EXPECT_EQ(shutDown->storedLifeSign() & LoggedOff, 0u);
      },
      "client"));
}

// ---- descriptions made from users -------------------------------------------

TEST_F(LoggedOnUserTest, DescriptionsOfUsersTakeTheirKindsRule)
{
  a.os->processSession = 3;
  a.os->consoleSession = 5;
  const SmartPtr<LoggedOnUser> loggedOn = owned();
  const SmartPtr<ConsoleUser> console = a.createUser<ConsoleUser>();
  const SmartPtr<SupporterKind> supporter = a.createUser<SupporterKind>();
  main.drain();
  struct Row {
    SmartPtr<User> user;
    UserFittingStrategy strategy;
    std::string account;
    std::string company;
  };
  const Row rows[] = {
      {SmartPtr<User>(loggedOn.get()), Follow_User, "user1", ""},
      {SmartPtr<User>(console.get()), Follow_Console, "Console", ""},
      {SmartPtr<User>(supporter.get()), Follow_Supporter, "support@acme", "CompanyAccount~acme"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.user->getType());
    const LastingUserDescription::Ptr d = LastingUserDescription::createByUser(row.user);
    EXPECT_EQ(d->strategy(), row.strategy);
    EXPECT_EQ(d->accountName(), row.account);
    EXPECT_EQ(d->companyAccountIdentity(), row.company);
    EXPECT_EQ(d->userType(), row.user->getType());
    EXPECT_EQ(d->userIdentity(), row.user->getAddr());
    EXPECT_EQ(d->computerIdentity(), "Computer~pc1");
    EXPECT_EQ(d->logonPath(), row.user->logonPath());
    EXPECT_EQ(d->displayName(), row.user->displayName());
    EXPECT_EQ(d->windowsSessionId(), 3);
    EXPECT_EQ(d->os(), tirem::osLinux);
    EXPECT_EQ(d->uuid().size(), 15u);
    EXPECT_TRUE(d->isSameUser(row.user));
  }
  // In the console's session a logged-on user follows the console.
  a.os->consoleSession = 3;
  const SmartPtr<LoggedOnUser> atConsole = a.createUser<LoggedOnUser>("pc2");
  main.drain();
  EXPECT_EQ(LastingUserDescription::createByUser(SmartPtr<User>(atConsole.get()))->strategy(), Follow_Console);

  LastingUserDescriptions list;
  list.push_back(LastingUserDescription::createByUser(SmartPtr<User>(supporter.get())));
  list.push_back(LastingUserDescription::createByUser(SmartPtr<User>(loggedOn.get())));
  EXPECT_EQ(list.find(SmartPtr<User>(loggedOn.get())), list[1]);
  EXPECT_TRUE(list.contains(SmartPtr<User>(supporter.get())));
  EXPECT_FALSE(list.contains(SmartPtr<User>(atConsole.get())));
  EXPECT_FALSE(list.find(SmartPtr<User>()));
  EXPECT_FALSE(list[0]->isSameUser(SmartPtr<User>()));
}

TEST_F(LoggedOnUserTest, ATemporaryDescriptionOfTheConsoleUser)
{
  a.os->processSession = 4;
  const SmartPtr<ConsoleUser> console = a.createUser<ConsoleUser>();
  main.drain();
  const TemporaryUserDescription::Ptr d =
      TemporaryUserDescription::create(a.services, SmartPtr<User>(console.get()), tirem::remoteHost);
  EXPECT_EQ(d->userIdentity(), console->getAddr());
  EXPECT_EQ(d->userType(), "ConsoleUser");
  EXPECT_EQ(d->logonName(), "Console");
  EXPECT_EQ(d->windowsSessionId(), 4);
  EXPECT_EQ(d->componentRole(), tirem::remoteHost);
  EXPECT_EQ(d->processId(), static_cast<std::uint64_t>(::getpid()));
  EXPECT_EQ(d->levelableState(), console->levelableState());
  EXPECT_EQ(d->resourceIdentity(), console->resourceIdentity());
}

}  // namespace
