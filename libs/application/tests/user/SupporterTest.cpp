// The supporter object: its record with the stored versions, logon path and
// same-user rule, the two questions colleagues put to it and the joins that
// follow, the file transfers handed to the task list, the computer
// presence, and the login and logoff chain against the stand-in store.
#include "domainmodel/inquiry/InquiryIdentity.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/user/SupporterConfig.h"
#include "presentation/JsonMessage.h"
#include "startup/VersionInfo.h"
#include "support/ConfigurationWorld.h"
#include "support/InquiryDoubles.h"
#include "support/LogCapture.h"
#include "support/RemoteAnswers.h"
#include "support/SupporterProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace application::dm;
using namespace application::testing;

// A question's call of the handler, kept so the test answers it.
struct ConfirmationAsked {
  int calls = 0;
  Supporter::AnswerCallback answer;
  UserIdentity asking;
  std::string title, question;
  Supporter::ConfirmationHandler handler()
  {
    return [this](const Supporter::AnswerCallback& a, const UserIdentity& who, const std::string& t,
                  const std::string& q) {
      ++calls;
      answer = a;
      asking = who;
      title = t;
      question = q;
    };
  }
};

// The inquiry double as the store makes it.
class StoredInquiry : public FakeInquiry {
public:
  static constexpr const char* cVersion = "1.0";
};

class RecordingTaskList : public TaskList {
public:
  static std::vector<std::string>* journal;
  void createAndStartFileDownload(const UserIdentity& user, const SessionIdentity& session, const Paths& paths,
                                  const std::string& directory, bool flag, const Result& onResult,
                                  const Failure&) override
  {
    note("download", user, session, paths, directory, flag);
    onResult("[]");
  }
  void createAndStartFileUpload(const UserIdentity& user, const SessionIdentity& session, const Paths& paths,
                                const std::string& directory, bool flag, const Result& onResult,
                                const Failure&) override
  {
    note("upload", user, session, paths, directory, flag);
    onResult("[]");
  }

private:
  static void note(const char* what, const UserIdentity& user, const SessionIdentity& session, const Paths& paths,
                   const std::string& directory, bool flag)
  {
    std::string line = std::string(what) + " " + user + " " + session + " ";
    for (const std::string& path : paths) line += path + ",";
    journal->push_back(line + " [" + directory + "] " + (flag ? "true" : "false"));
  }
};
std::vector<std::string>* RecordingTaskList::journal = nullptr;

class SupporterTest : public ::testing::Test {
protected:
  SupporterTest()
  {
    process.facade->serverDO_Repo()->creator().registerType<StoredInquiry>();
    RecordingTaskList::journal = &transfers;
  }
  ~SupporterTest() override
  {
    for (const SmartPtr<Supporter>& s : made) s->onShutdownBegin();
    made.clear();
    main.drain();
  }

  SmartPtr<Supporter> own()
  {
    SmartPtr<Supporter> s = process.createSupporter();
    made.push_back(s);
    main.drain();
    return s;
  }
  void seedInquiry(const std::string& name)
  {
    shared.deliver(shared.store().seed("Inquiry~" + name, {{"$type", "Inquiry"}, {"$version", "1.0"}}, ""));
  }
  SmartPtr<FakeInquiry> cachedInquiry(const std::string& name)
  {
    return SmartPtr<FakeInquiry>(
        dynamic_cast<FakeInquiry*>(process.facade->serverDO_Repo()->findWithinCache(Identity("Inquiry~" + name)).get()));
  }
  std::size_t lookups(const std::string& prefix)
  {
    std::size_t n = 0;
    for (const StoreCall& call : shared.callsOf("home-s"))
      if ((call.method == "kvs::subscribe" || call.method == "kvs::subscribe_w_lockCode") &&
          call.key.rfind(prefix, 0) == 0)
        ++n;
    return n;
  }

  MainThreadQueue main;
  SharedStore shared;
  SupporterProcess process{shared, "home-s"};
  std::vector<SmartPtr<Supporter>> made;
  std::vector<std::string> transfers;
};

// ---- record -------------------------------------------------------------------

TEST_F(SupporterTest, StoredVersionsGateAccountNameLogonTimeAndRole)
{
  const SmartPtr<Supporter> writer = own();
  process.auth->prepare("acc-1", ::service::supporter | ::service::supporterAdmin);
  process.auth->logon = DateTime(1'700'000'000, 0);
  Answers login;
  writer->loginAsTeamAdmin("anna", "pw", [&login](hx::ErrorID e) { login.got.push_back(code(e)); });
  main.drain();
  ASSERT_EQ(login.got, std::vector<std::string>{"0"});
  const std::string record = writer->asJsonString();

  struct Row {
    const char* version;
    bool account, logon, role;
  };
  const Row rows[] = {{"1.0", false, false, false}, {"1.1", true, false, false}, {"1.3", true, true, false},
                      {"1.4", true, true, true},    {"*", true, true, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.version);
    SmartPtr<Supporter> reader(new Supporter);
    ASSERT_TRUE(reader->fromJsonString(record, row.version));
    EXPECT_EQ(reader->companyAccountIdentity(), "CompanyAccount~acc-1");
    EXPECT_EQ(reader->companyAccountNameIdentity(), writer->companyAccountNameIdentity());
    EXPECT_EQ(reader->email(), "anna@firm.example");
    EXPECT_EQ(reader->phone(), "+49 30 1");
    EXPECT_EQ(reader->accountName(), row.account ? "anna@firm.example" : "");
    EXPECT_EQ(reader->logonTime().totalMs(), row.logon ? 1'700'000'000'000 : 0);
    EXPECT_EQ(reader->supporterRole(), row.role ? 6 : 1);
    EXPECT_EQ(reader->logonName(), writer->logonName()) << "the user part is read too";
  }
}

TEST_F(SupporterTest, AMalformedRecordKeepsTheCurrentValues)
{
  const SmartPtr<Supporter> writer = own();
  process.auth->prepare("acc-1", ::service::supporter);
  writer->loginAsTeamAdmin("anna", "pw", {});
  main.drain();
  const std::string good = writer->asJsonString();
  const std::string cut = good.substr(0, good.find("anna@firm.example"));
  for (const std::string& text : {std::string(), std::string("nonsense"), std::string("[[]]"), cut,
                                  std::string(R"([[[],"CompanyAccount~x",7]])")}) {
    SCOPED_TRACE(text);
    SmartPtr<Supporter> reader(new Supporter);
    ASSERT_TRUE(reader->fromJsonString(good, "1.8"));
    EXPECT_NO_THROW(reader->fromJsonString(text, "1.8"));
    EXPECT_EQ(reader->asJsonString(), good);
  }
}

// The supporter's own read of its written record against the message's:
// the whole record is taken only in the form serialize writes, with the
// fields the version reads, and then reads as through the message; any
// other text is left untouched for the message, which keeps the user part
// and the account fields by their own rules.
TEST_F(SupporterTest, TheOwnReadTakesTheWrittenFormAndReadsItAsTheMessageDoes)
{
  const char* const base =
      R"([[["base","","Computer~b","",1,"",3,2,"","",true,"osWin32","bh",5],"CompanyAccount~b","CompanyAccountName~b",)"
      R"("b@firm.example","+1","b@firm.example","2020-01-01T00:00:00:000Z",1]])";
  // The user part as of "1.5" and later, as of "1.2", and before.
  const std::string head = R"([[["anna","Anna","Computer~pc1","home-s/WindowsSessionResource~1",2,"Inquiry~9",4,1,)"
                           R"("3f2504e0-4f89-41d3-9a0c-0305e82c3301","",false,"osLinux")";
  const std::string user = head + R"(,"host1",0])";
  const std::string user13 = head + R"(,"host1"])";
  const std::string user12 = head + "]";
  const std::string account = R"(,"CompanyAccount~acc-1","CompanyAccountName~n1","anna@firm.example","+49 30 1")";
  const std::string current = user + account + R"(,"anna","2023-11-14T22:13:20:042Z",6]])";
  struct Case {
    std::string text;
    const char* version;
    bool direct;
  };
  const Case cases[] = {
      {current, "1.8", true},
      {current, "*", true},
      {user13 + account + R"(,"anna","2023-11-14T22:13:20:042Z",6]])", "1.4", true},
      {user13 + account + R"(,"anna","2023-11-14T22:13:20:042Z"]])", "1.3", true},
      {user13 + account + R"(,"anna","not a time"]])", "1.3", true},
      {user12 + account + R"(,"anna"]])", "1.1", true},
      {user12 + account + "]]", "1.0", true},
      {user + account + R"(,"anna","x",4294967302]])", "1.8", true},
      // Left to the message.
      {current, "1.4", false},
      {user13 + account + R"(,"anna","x",6]])", "1.8", false},
      {user12 + account + R"(,"anna"]])", "1.8", false},
      {user + account + R"(,"anna","x"]])", "1.8", false},
      {user + account + R"(,"anna","x","6"]])", "1.8", false},
      {user + account + R"(,"anna",42,6]])", "1.8", false},
      {current.substr(0, current.size() - 1) + R"(,"more"])", "1.8", false},
      // A user's record given to a supporter; the account fields without
      // the user part.
      {"[" + user.substr(2) + "]", "1.8", false},
      {R"([["CompanyAccount~x","n","e","p","a","x",6]])", "1.8", false},
      {current.substr(0, current.size() - 2), "1.8", false},
      {"nonsense", "1.8", false},
      {"[[]]", "1.8", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " as of " + c.version);
    SmartPtr<Supporter> direct(new Supporter);
    SmartPtr<Supporter> message(new Supporter);
    SmartPtr<Supporter> whole(new Supporter);
    for (const auto& copy : {direct, message, whole}) ASSERT_TRUE(copy->fromJsonString(base, "1.8"));
    const std::string before = direct->asJsonString();
    main.drain();
    ChangeCounter directChanges, messageChanges;
    direct->changeSignal().connect(&directChanges, &ChangeCounter::changed);
    message->changeSignal().connect(&messageChanges, &ChangeCounter::changed);

    tirem::VersionInfo version;
    version.initMin(c.version);
    const bool taken = direct->readWrittenForm(c.text, version);
    norvale::testing::LogCapture log;
    sl::JsonMessage reading;
    reading.reset(c.text);
    message->deserialize(reading, version);
    std::vector<std::string> messageWarnings;
    for (const auto& line : log.take()) messageWarnings.push_back(line.text);
    EXPECT_TRUE(whole->fromJsonString(c.text, c.version));
    std::vector<std::string> wholeWarnings;
    for (const auto& line : log.take()) wholeWarnings.push_back(line.text);
    main.drain();

    EXPECT_EQ(taken, c.direct);
    EXPECT_EQ(wholeWarnings, messageWarnings);
    EXPECT_EQ(whole->asJsonString(), message->asJsonString());
    if (taken) {
      EXPECT_EQ(direct->asJsonString(), message->asJsonString());
      EXPECT_EQ(directChanges.deliveries, messageChanges.deliveries);
      EXPECT_TRUE(messageWarnings.empty());
    } else {
      EXPECT_EQ(direct->asJsonString(), before);
      EXPECT_EQ(directChanges.deliveries, 0);
    }
    directChanges.disconnect_all();
    messageChanges.disconnect_all();
  }
}

TEST_F(SupporterTest, LogonPathIsTheComputerUuidAndTheSameUserNeedsTheSameDisplayName)
{
  const SmartPtr<Supporter> s = own();
  s->computerUUID(UUID(std::string("3f2a-uuid")));
  s->logonName("anna");
  EXPECT_EQ(s->logonPath(), "3f2a-uuid/anna");

  SmartPtr<Supporter> copy(new Supporter);
  ASSERT_TRUE(copy->fromJsonString(s->asJsonString(), "1.8"));
  EXPECT_TRUE(s->isSameUser(SmartPtr<User>(copy.get())));
  SmartPtr<Supporter> renamed(new Supporter);
  ASSERT_TRUE(renamed->fromJsonString(s->asJsonString(), "1.8"));
  renamed->UserImpl::alias("Someone else");
  EXPECT_FALSE(s->isSameUser(SmartPtr<User>(renamed.get())));
}

// ---- questions ----------------------------------------------------------------

TEST_F(SupporterTest, AJoinRequestWithoutAHandlerSucceedsWithoutJoining)
{
  const SmartPtr<Supporter> s = own();
  seedInquiry("7");
  int joined = 0;
  s->hookInquiryJoinedCallback([&joined](const InquiryIdentity&) { ++joined; });
  Answers answers;
  s->askForJoinRemoteAccess("peer", InquiryIdentity("7"), UserIdentity("User~colleague"), answers.onResult(),
                            answers.onError());
  main.drain();
  EXPECT_EQ(answers.got, std::vector<std::string>{"result []"});
  EXPECT_EQ(joined, 0);
  EXPECT_EQ(lookups("Inquiry~"), 0u) << "nothing was joined";
}

TEST_F(SupporterTest, JoinAnswersTurnIntoAJoinOrAnError)
{
  struct Row {
    User::UserAnswer answer;
    std::vector<std::string> got;
  };
  const std::vector<Row> rows{
      {User::AnswerAgreed, {"joined Inquiry~7", "result []"}},
      {User::AnswerRefused, {code(hx::hx_UserCanceldAction)}},
      {User::AnswerNotInTime, {code(hx::sl_TimeOut)}},
      {User::AnswerRefusedBusy, {code(hx::sl_NoMoreSessionsSupported)}},
      {User::AnswerRefusedWrongState, {code(hx::hx_UserCanceldAction)}},
      {static_cast<User::UserAnswer>(7), {code(hx::hx_UserCanceldAction)}},
  };
  seedInquiry("7");
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.answer));
    const SmartPtr<Supporter> s = own();
    ConfirmationAsked asked;
    Answers answers;
    s->hookGeneralConfirmationRequest(asked.handler());
    s->hookInquiryJoinedCallback([&answers](const InquiryIdentity& i) { answers.got.push_back("joined " + i); });
    s->askForJoinRemoteAccess("peer", InquiryIdentity("7"), UserIdentity("User~colleague"), answers.onResult(),
                              answers.onError());
    ASSERT_EQ(asked.calls, 1);
    EXPECT_EQ(asked.asking, "User~colleague");
    asked.answer(row.answer);
    if (row.answer == User::AnswerAgreed) {
      EXPECT_TRUE(answers.got.empty()) << "the join runs on the next turn";
    }
    main.drain();
    EXPECT_EQ(answers.got, row.got);
  }
  const SmartPtr<FakeInquiry> inquiry = cachedInquiry("7");
  ASSERT_TRUE(inquiry);
  EXPECT_EQ(inquiry->calls.size(), 1u) << "only the agreed request attended";
}

TEST_F(SupporterTest, AFailedJoinReportsTheInquirysError)
{
  const SmartPtr<Supporter> s = own();
  ConfirmationAsked asked;
  Answers answers;
  s->hookGeneralConfirmationRequest(asked.handler());
  s->askForJoinRemoteAccess("peer", InquiryIdentity("missing"), UserIdentity("User~c"), answers.onResult(),
                            answers.onError());
  asked.answer(User::AnswerAgreed);
  main.drain();
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_NE(answers.got[0], "result []");
}

TEST_F(SupporterTest, RemoteSupportWithoutAHandlerIsRefusedAndWithOneFollowsTheAnswer)
{
  const SmartPtr<Supporter> s = own();
  Answers refused;
  s->askForAllowRemoteSupport("peer", UserIdentity("User~u"), refused.onResult(), refused.onError());
  main.drain();
  EXPECT_EQ(refused.got,
            (std::vector<std::string>{code(hx::hx_UserCanceldAction), code(hx::hx_CanceldSubscription)}));

  ConfirmationAsked asked;
  s->hookGeneralConfirmationRequest(asked.handler());
  Answers agreed;
  s->askForAllowRemoteSupport("peer", UserIdentity("User~u"), agreed.onResult(), agreed.onError());
  ASSERT_EQ(asked.calls, 1);
  asked.answer(User::AnswerAgreed);
  main.drain();
  EXPECT_EQ(agreed.got, (std::vector<std::string>{"result []", code(hx::hx_CanceldSubscription)}));
}

TEST_F(SupporterTest, TheQuestionsCarryTheirTitlesAndPlaceholders)
{
  const SmartPtr<Supporter> s = own();
  ConfirmationAsked join, support;
  Answers ignored;
  s->hookGeneralConfirmationRequest(join.handler());
  s->askForJoinRemoteAccess("peer", InquiryIdentity("7"), UserIdentity("User~c"), ignored.onResult(),
                            ignored.onError());
  s->hookGeneralConfirmationRequest(support.handler());
  s->askForAllowRemoteSupport("peer", UserIdentity("User~c"), ignored.onResult(), ignored.onError());
  EXPECT_EQ(join.title, "Ein Kollege benötigt Ihre Expertise");
  EXPECT_EQ(join.question, "Kollege %0 möchte Sie zu seiner Fernwartung hinzuholen.");
  EXPECT_EQ(support.title, "Zugriffsanfrage");
  EXPECT_EQ(support.question, "%1 möchte mit dem Support beginnen. Stimmen Sie zu?");
  s->unhookGeneralConfirmationRequest();
  main.drain();
}

TEST_F(SupporterTest, AnAnswerFromAnotherThreadIsServedOnTheSupportersThread)
{
  const SmartPtr<Supporter> s = own();
  ConfirmationAsked asked;
  std::thread::id servedOn;
  const std::thread::id testThread = std::this_thread::get_id();
  s->hookGeneralConfirmationRequest(asked.handler());
  s->askForJoinRemoteAccess(
      "peer", InquiryIdentity("7"), UserIdentity("User~c"), [](const std::string&) {},
      [&servedOn](hx::ErrorID) { servedOn = std::this_thread::get_id(); });
  std::thread([&asked] { asked.answer(User::AnswerNotInTime); }).join();
  EXPECT_EQ(servedOn, std::thread::id()) << "not served on the answering thread";
  main.drain();
  EXPECT_EQ(servedOn, testThread);
}

// ---- file transfers -----------------------------------------------------------

TEST_F(SupporterTest, TransfersGoToTheTaskListOrAreRefusedWithoutOne)
{
  const SmartPtr<Supporter> s = own();
  Answers without;
  s->downloadFrom("peer", UserIdentity("User~u"), SessionIdentity("Session~1"), {"/a"}, without.onResult(),
                  without.onError());
  EXPECT_EQ(without.got, std::vector<std::string>{code(hx::sl_WrongState)});

  process.facade->localRepo()->creator().registerType<RecordingTaskList>();
  Answers with;
  s->downloadFrom("peer", UserIdentity("User~u"), SessionIdentity("Session~1"), {"/a", "/b"}, with.onResult(),
                  with.onError());
  s->uploadTo("peer", UserIdentity("User~u"), SessionIdentity("Session~1"), {"/c"}, with.onResult(), with.onError());
  s->downloadToDirectory("peer", UserIdentity("User~u"), SessionIdentity("Session~1"), {"/d"}, "/in", true,
                         with.onResult(), with.onError());
  s->uploadToDirectory("peer", UserIdentity("User~u"), SessionIdentity("Session~1"), {"/e"}, "/out", false,
                       with.onResult(), with.onError());
  EXPECT_EQ(transfers, (std::vector<std::string>{
                           "download User~u Session~1 /a,/b, [] false", "upload User~u Session~1 /c, [] false",
                           "download User~u Session~1 /d, [/in] true", "upload User~u Session~1 /e, [/out] false"}));
  EXPECT_EQ(with.got.size(), 4u);
}

TEST_F(SupporterTest, APeersTransferReachesTheRegistrysCreatorAndWithoutOneIsRefusedLater)
{
  const SmartPtr<Supporter> s = own();
  process.facade->localRepo()->creator().registerType<TaskList>();
  Answers without;
  EXPECT_NO_THROW(s->downloadFrom("peer", UserIdentity("User~u"), SessionIdentity("Session~1"), {"/a"},
                                  without.onResult(), without.onError()));
  EXPECT_TRUE(without.got.empty()) << "refused inside the call";
  main.drain();
  EXPECT_EQ(without.got, std::vector<std::string>{code(hx::sl_WrongState)});

  process.facade->instance<TaskList>()->setDragAndDropUploadCreator(
      [this](TaskList::Repository repository, const UserIdentity& user, const SessionIdentity& session,
             const TaskList::Paths& paths, const std::string& directory, bool flag, const TaskList::Result& onResult,
             const TaskList::Failure&) {
        transfers.push_back(std::string(repository == process.facade.get() ? "facade " : "other ") + user + " " +
                            session + " " + paths.at(0) + " [" + directory + "] " + (flag ? "true" : "false"));
        onResult("[]");
      });
  Answers with;
  s->uploadToDirectory("peer", UserIdentity("User~u"), SessionIdentity("Session~1"), {"/e"}, "/out", true,
                       with.onResult(), with.onError());
  EXPECT_EQ(transfers, std::vector<std::string>{"facade User~u Session~1 /e [/out] true"});
  EXPECT_EQ(with.got, std::vector<std::string>{"result []"});
}

// ---- computer presence --------------------------------------------------------

TEST_F(SupporterTest, TheComputerIsLookedUpOnConnectionChangesUntilOneLookupSucceeds)
{
  process.config->setComputerIdentity(ComputerIdentity("pc9"), "aaaaa-bbbbb");
  process.rpc->setConnected(false);
  const SmartPtr<Supporter> s = own();
  EXPECT_EQ(lookups("Computer~"), 0u) << "not connected at creation";
  process.kvs->failNext("kvs::subscribe_w_lockCode", hx::sl_ConnectionClosed);
  process.rpc->setConnected(true);
  main.drain();
  EXPECT_EQ(process.kvs->faultsLeft("kvs::subscribe_w_lockCode"), 0) << "the lookup met the fault";
  EXPECT_FALSE(s->computerFound()) << "a failure is not reported";
  // The refused lookup never reached the store.
  const std::size_t afterFailure = lookups("Computer~");

  process.rpc->setConnected(true);
  main.drain();
  EXPECT_TRUE(s->computerFound());
  const std::size_t afterSuccess = lookups("Computer~");
  EXPECT_GT(afterSuccess, afterFailure);

  process.rpc->setConnected(false);
  process.rpc->setConnected(true);
  main.drain();
  EXPECT_EQ(lookups("Computer~"), afterSuccess) << "found once, never looked up again";
}

// ---- login and logoff ---------------------------------------------------------

TEST_F(SupporterTest, ALoginSetsProfileAccountAndAvailabilityInOrder)
{
  const SmartPtr<Supporter> s = own();
  process.auth->prepare("acc-1", ::service::supporter);
  process.auth->logon = DateTime(1'600'000'000, 0);
  std::vector<std::string> states;
  Answers result;
  s->loginAsTeamAdmin("anna", "secret-pw", [&](hx::ErrorID e) {
    states.push_back(std::string(s->isLoggedIn() ? "in " : "out ") + s->companyAccountNameIdentity().type());
    result.got.push_back(code(e));
  });
  EXPECT_FALSE(s->isLoggedIn());
  main.drain();
  EXPECT_EQ(process.auth->logins, std::vector<std::string>{"anna:secret-pw"});
  ASSERT_EQ(result.got, std::vector<std::string>{"0"});
  EXPECT_EQ(states, std::vector<std::string>{"in CompanyAccountName"}) << "identities set before the result";
  EXPECT_EQ(s->companyAccountIdentity(), "CompanyAccount~acc-1");
  EXPECT_EQ(s->email(), "anna@firm.example");
  EXPECT_EQ(s->phone(), "+49 30 1");
  EXPECT_EQ(s->accountName(), "anna@firm.example");
  EXPECT_EQ(s->alias(), "Anna A.");
  EXPECT_EQ(s->supporterRole(), 2);
  EXPECT_EQ(s->logonTime().totalMs(), 1'600'000'000'000);

  const auto entries = shared.store().entries();
  bool available = false;
  for (const auto& view : entries)
    if (view.key == "CompanyAccount~acc-1")
      available = view.fields.count(CompanyAccount::availableSupporterKey(*s)) == 1 &&
                  view.fields.at(CompanyAccount::availableSupporterKey(*s)) == s->getAddr();
  EXPECT_TRUE(available) << "the supporter's key holds its published address";
}

TEST_F(SupporterTest, AFailedCompanyStepKeepsTheNewProfileButNotTheLogin)
{
  const SmartPtr<Supporter> s = own();
  process.auth->prepare("acc-2", ::service::supporter);
  process.auth->logon = DateTime(1'650'000'000, 0);
  process.kvs->failNext("kvs::subscribe", hx::sl_TimeOut);
  Answers result;
  s->loginAsTeamAdmin("anna", "pw", [&result](hx::ErrorID e) { result.got.push_back(code(e)); });
  main.drain();
  EXPECT_EQ(result.got, std::vector<std::string>{code(hx::sl_TimeOut)});
  EXPECT_FALSE(s->isLoggedIn());
  EXPECT_EQ(s->email(), "anna@firm.example");
  EXPECT_EQ(s->phone(), "+49 30 1");
  EXPECT_EQ(s->supporterRole(), 2);
  EXPECT_EQ(s->logonTime().totalMs(), 1'650'000'000'000);
}

TEST_F(SupporterTest, AFailedAuthenticationChangesNothing)
{
  const SmartPtr<Supporter> s = own();
  process.auth->prepare("acc-1", ::service::supporter);
  process.auth->loginError = hx::sl_WrongCredentials;
  Answers result;
  s->loginAsTeamAdmin("anna", "bad", [&result](hx::ErrorID e) { result.got.push_back(code(e)); });
  main.drain();
  EXPECT_EQ(result.got, std::vector<std::string>{code(hx::sl_WrongCredentials)});
  EXPECT_FALSE(s->isLoggedIn());
  EXPECT_FALSE(s->supporterConfig());
  // Without a profile the setters have nowhere to write.
  s->email("x@y");
  s->phone("1");
  s->alias("X");
  main.drain();
  EXPECT_EQ(s->email(), "");
  EXPECT_EQ(s->phone(), "");
  EXPECT_EQ(s->alias(), "");
}

TEST_F(SupporterTest, LogoffEmptiesTheAccountAlsoWhenItsLookupFails)
{
  for (const bool lookupFails : {false, true}) {
    SCOPED_TRACE(lookupFails);
    const SmartPtr<Supporter> s = own();
    process.auth->prepare("acc-3", ::service::supporter);
    s->loginAsTeamAdmin("anna", "pw", {});
    main.drain();
    ASSERT_TRUE(s->isLoggedIn());
    const int logoffsBefore = process.auth->logoffs;
    if (lookupFails) {
      // The cached account is dropped so the logoff looks it up again.
      process.facade->serverDO_Repo()->shutDownCache();
      process.kvs->failNext("kvs::subscribe", hx::sl_ConnectionClosed);
    }
    Answers result;
    s->logoff([&result](hx::ErrorID e) { result.got.push_back(code(e)); });
    main.drain();
    EXPECT_EQ(result.got, std::vector<std::string>{"0"});
    EXPECT_FALSE(s->isLoggedIn());
    EXPECT_EQ(process.auth->logoffs, logoffsBefore + 1);
  }
}

TEST_F(SupporterTest, TheAvailableSupporterKeyVanishesForAnotherClientWhenTheConnectionIsCut)
{
  const SmartPtr<Supporter> s = own();
  process.auth->prepare("acc-4", ::service::supporter);
  s->loginAsTeamAdmin("anna", "pw", {});
  main.drain();
  ASSERT_TRUE(s->isLoggedIn());

  SupporterProcess other{shared, "home-o"};
  SmartPtr<CompanyAccount> seen;
  other.facade->findOnServer<CompanyAccount>(
      Identity("CompanyAccount~acc-4"),
      boost::function<void(const SmartPtr<CompanyAccount>&)>([&seen](const SmartPtr<CompanyAccount>& a) { seen = a; }),
      [](hx::ErrorID) {});
  main.drain();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->availableSupporterIdentities(), std::deque<Identity>{Identity(s->getAddr())});
  process.kvs->logOff();
  main.drain();
  EXPECT_TRUE(seen->availableSupporterIdentities().empty());
  EXPECT_FALSE(seen->atLeastOneSupporterAvailable());
  seen.reset();
}

TEST_F(SupporterTest, NeitherThePasswordNorTheLockCodeReachesALogLine)
{
  norvale::testing::LogCapture log;
  const SmartPtr<Supporter> s = own();
  process.auth->prepare("acc-5", ::service::supporter);
  s->loginAsTeamAdmin("anna", "Pw-never-logged-4711", {});
  main.drain();
  ASSERT_TRUE(s->isLoggedIn());
  std::string lockCode;
  for (const StoreCall& call : shared.callsOf("home-s"))
    if (call.key.rfind("CompanyAccountName~", 0) == 0 && !call.lockCode.empty()) lockCode = call.lockCode;
  ASSERT_EQ(lockCode.size(), 16u);
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.text.find("Pw-never-logged-4711"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(lockCode), std::string::npos) << line.text;
  }
}

}  // namespace
