// The session factory over the stand-in store: session numbers and lock
// codes, the five parts asked at once, the two traffic lines, failing
// parts, a session opened again under a number someone else holds, the
// bound on taken numbers, the teardown and its refusal for another
// program's session, and the facade's end during a job.
#include "service/private/SessionFactory.h"

#include "domainmodel/values/SessionIdDeEncoderPolicy.h"
#include "support/CompoundWorld.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using application::service::SessionFactory;
using application::testing::Answer;
using application::testing::CompoundProcess;
using application::testing::FakeKeyValueService;
using application::testing::SharedStore;
using application::testing::StoreCall;
using namespace application::dm;

TEST(SessionNumbers, CarryTheMajorVersionInTheLowBitsOfTheirLastFiveDigits)
{
  // Version 9 is 01001: the 4th, 6th and 7th digits even, the 5th and 8th odd.
  const int parity[8] = {-1, -1, -1, 0, 1, 0, 0, 1};
  std::set<std::string> seen;
  for (int draw = 0; draw < 2000; ++draw) {
    const std::string number = SessionFactory::createVersionEncodedSessionId(9);
    ASSERT_EQ(number.size(), 8u) << number;
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(number[i]))) << number;
      if (parity[i] >= 0) {
        ASSERT_EQ((number[i] - '0') % 2, parity[i]) << number << " digit " << i + 1;
      }
    }
    ASSERT_EQ(SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(number), 9u) << number;
    seen.insert(number);
  }
  // Drawn anew each time, not one number dressed up.
  EXPECT_GT(seen.size(), 1900u);
}

class SessionFactoryTest : public application::testing::CompoundWorld {
protected:
  SessionFactoryTest() { inquiry = supportersInquiry(); }

  void createSession(Answer& answer, const SmartPtr<Inquiry>& of)
  {
    owner.facade->createSession(application::testing::configuration(logs), of, SmartPtr<Supporter>(supporter.get()),
                                sessionCallback(answer), answer.onError());
  }
  static application::service::DO_Repository::SessionFound sessionCallback(Answer& answer)
  {
    const auto object = answer.onObject();
    return [object](const SmartPtr<Session>& session) { object(SmartPtr<DomainObject>(session.get())); };
  }
  SmartPtr<SessionImpl> created()
  {
    Answer answer;
    createSession(answer, inquiry);
    main.drain();
    EXPECT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.failed) << answer.error;
    return keep(answer.as<SessionImpl>());
  }
  std::vector<StoreCall> callsSince(std::size_t first) const
  {
    const std::vector<StoreCall>& all = shared.calls();
    return std::vector<StoreCall>(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
  }

  // A program of its own, with a supporter and its copy of the inquiry,
  // that a test ends in the middle of a job.
  struct LoneProgram {
    std::unique_ptr<CompoundProcess> process;
    SmartPtr<application::testing::SupporterKind> supporter;
    SmartPtr<Inquiry> inquiry;

    void end()
    {
      inquiry->onShutdownBegin();
      supporter->onShutdownBegin();
      inquiry.reset();
      supporter.reset();
      process.reset();
    }
  };
  void startLone(LoneProgram& lone, const std::string& home, const std::string& computer)
  {
    lone.process = std::make_unique<CompoundProcess>(shared, home);
    lone.supporter = lone.process->createUser<application::testing::SupporterKind>(computer);
    Answer copyFound;
    lone.process->facade->findOnServer(Identity(inquiry->getIdentity()), copyFound.onObject(), copyFound.onError());
    main.drain();
    lone.inquiry = copyFound.as<Inquiry>();
    ASSERT_TRUE(lone.inquiry);
  }

  SmartPtr<Inquiry> inquiry;
};

TEST_F(SessionFactoryTest, ASessionsNameIsItsNumberAndItsLockCodeIsASecretOfEightCharacters)
{
  norvale::testing::LogCapture log;
  const SmartPtr<SessionImpl> session = created();
  ASSERT_TRUE(session);
  const std::string name = session->sessionNameIdentity();
  ASSERT_EQ(name.rfind("SessionName~", 0), 0u) << name;
  const std::string number = name.substr(std::string("SessionName~").size());
  EXPECT_TRUE(std::regex_match(number, std::regex("[0-9]{8}"))) << number;
  // This build's major version, read back from the number.
  EXPECT_EQ(SessionIdDeEncoderPolicy::getMajorVersionFromSessionId(number), 9u);
  const std::string lockCode = session->sessionNameLockCode();
  EXPECT_TRUE(std::regex_match(lockCode, std::regex("[0-8a-y]{8}"))) << lockCode;
  EXPECT_EQ(entry(name)[""], lockCode);
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(lockCode), std::string::npos) << line.text;
}

TEST_F(SessionFactoryTest, AllFivePartsAreAskedBeforeAnyAnswerAndTheSessionNameNamesTheInquiryAtSuccess)
{
  norvale::testing::LogCapture log;
  const std::string history = Identity(inquiry->historyIdentity()).name();
  const std::string notes = Identity(inquiry->notesIdentity()).name();
  const std::size_t first = shared.calls().size();
  Answer answer;
  bool nameStoredAtSuccess = false;
  const auto object = answer.onObject();
  owner.facade->createSession(
      application::testing::configuration(logs), inquiry, SmartPtr<Supporter>(supporter.get()),
      [&, object](const SmartPtr<Session>& session) {
        nameStoredAtSuccess = session && stored(session->sessionNameIdentity());
        object(SmartPtr<DomainObject>(session.get()));
      },
      answer.onError());
  // Nothing has answered yet: every part's first store call is out.
  EXPECT_EQ(answer.calls, 0);
  // Each key once: a creation subscribes and writes the same key.
  std::vector<std::string> keys;
  for (const StoreCall& call : callsSince(first))
    if (std::find(keys.begin(), keys.end(), call.key) == keys.end()) keys.push_back(call.key);
  const auto asked = [&](const std::string& key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
  for (const std::string& chat : {history, notes}) {
    EXPECT_TRUE(asked("ChatRecordOnServer~" + chat)) << chat;
    EXPECT_TRUE(asked("CurrentPosting~" + chat)) << chat;
  }
  const auto newRows = std::count_if(keys.begin(), keys.end(), [&](const std::string& key) {
    return key.rfind("ChatRecordOnServer~", 0) == 0 && key != "ChatRecordOnServer~" + history &&
           key != "ChatRecordOnServer~" + notes;
  });
  EXPECT_EQ(newRows, 1) << testing::PrintToString(keys);
  EXPECT_TRUE(asked("CompanyAccount~acme")) << testing::PrintToString(keys);
  EXPECT_EQ(std::count_if(keys.begin(), keys.end(),
                          [](const std::string& key) { return key.rfind("SessionName~", 0) == 0; }),
            1)
      << testing::PrintToString(keys);

  // The counts of the second line are read when it is written.
  owner.rpc->sent = 7;
  owner.rpc->received = 5;
  main.drain();
  ASSERT_EQ(answer.calls, 1);
  ASSERT_FALSE(answer.failed) << answer.error;
  const SmartPtr<SessionImpl> session = keep(answer.as<SessionImpl>());
  ASSERT_TRUE(session);
  EXPECT_TRUE(nameStoredAtSuccess);
  // The session name points to its inquiry.
  EXPECT_EQ(entry(session->sessionNameIdentity())["Inquiry"], inquiry->getIdentity());

  const auto lines = log.linesWith("session create ");
  ASSERT_EQ(lines.size(), 2u);
  const std::string time = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d:\d{3}Z)";
  EXPECT_EQ(lines[0].level, static_cast<int>(hx::LogProfile));
  EXPECT_EQ(lines[1].level, static_cast<int>(hx::LogProfile));
  EXPECT_TRUE(std::regex_search(lines[0].text,
                                std::regex("session create start: " + time + ", sent: 0, received: 0 msgs absolute\\.\\s*$")))
      << lines[0].text;
  EXPECT_TRUE(std::regex_search(lines[1].text,
                                std::regex("session create done: " + time + ", sent: 7, received: 5 msgs absolute\\.\\s*$")))
      << lines[1].text;
}

TEST_F(SessionFactoryTest, AFailingPartGivesOneErrorAfterAllFiveAnsweredAndOnlyTheStartLine)
{
  struct Row {
    const char* name;
    bool history, notes, account;
    const char* failingMethod;  // injected before the store, or none
    hx::ErrorID expected;
  };
  // The account first: the owner has not looked it up yet.
  const Row rows[] = {
      {"no company account", true, true, false, nullptr, hx::hx_DoesNotExists},
      {"no history chat", false, true, true, nullptr, hx::hx_WrongParameter},
      {"no notes chat", true, false, true, nullptr, hx::hx_WrongParameter},
      {"an injected error", true, true, true, "kvs::subscribe", hx::sl_ConnectionClosed},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const SmartPtr<Inquiry> of = supportersInquiry("f" + std::to_string(++n), row.history, row.notes);
    ASSERT_TRUE(of);
    if (!row.account) shared.deliver(shared.store().remove({"CompanyAccount~acme"}).pushes);
    if (row.failingMethod) owner.kvs->failNext(row.failingMethod, row.expected);
    const std::size_t namesBefore = keysWith("SessionName~").size();
    norvale::testing::LogCapture log;
    Answer answer;
    std::size_t namesAtError = 0;
    const auto error = answer.onError();
    owner.facade->createSession(application::testing::configuration(logs), of, SmartPtr<Supporter>(supporter.get()),
                                sessionCallback(answer), [&, error](hx::ErrorID code) {
                                  namesAtError = keysWith("SessionName~").size();
                                  error(code);
                                });
    main.drain();
    EXPECT_EQ(answer.calls, 1);
    EXPECT_TRUE(answer.failed);
    EXPECT_EQ(answer.error, row.expected);
    // The session name, asked last, had answered before the error came.
    EXPECT_EQ(namesAtError, namesBefore + 1);
    EXPECT_EQ(log.linesWith("session create start: ").size(), 1u);
    EXPECT_TRUE(log.linesWith("session create done: ").empty());
    if (!row.account)
      shared.deliver(shared.store()
                         .write({"CompanyAccount~acme", "",
                                 {{"$type", CompanyAccount::cTypeName}, {"$version", CompanyAccount::cVersion}}, {}, {}})
                         .pushes);
  }
}

TEST_F(SessionFactoryTest, ANumberHeldUnderAnotherLockCodeGoesOnUnderANewNumberAndCodeWithTheCreationTimeKept)
{
  shared.deliver(
      shared.store().write({"SessionName~12345678", "theirs", {{"$type", "SessionName"}, {"$version", "1.0"}}, {}, {}})
          .pushes);
  const SmartPtr<Chat> chat = newChat(owner);
  ASSERT_TRUE(chat);
  const DateTime creation(cStart - 3600, 125);
  Answer answer;
  owner.facade->createSessionWithName(application::testing::configuration(logs), inquiry,
                                      SessionNameIdentity("12345678"), "mine", Identity(chat->identity()), creation,
                                      SmartPtr<Supporter>(supporter.get()), sessionCallback(answer), answer.onError());
  main.drain();
  ASSERT_EQ(answer.calls, 1);
  ASSERT_FALSE(answer.failed) << answer.error;
  const SmartPtr<SessionImpl> session = keep(answer.as<SessionImpl>());
  ASSERT_TRUE(session);
  const std::string name = session->sessionNameIdentity();
  EXPECT_NE(name, "SessionName~12345678");
  EXPECT_TRUE(std::regex_match(name, std::regex("SessionName~[0-9]{8}"))) << name;
  EXPECT_NE(session->sessionNameLockCode(), "mine");
  EXPECT_EQ(session->sessionNameLockCode(), entry(name)[""]);
  EXPECT_EQ(entry("SessionName~12345678")[""], "theirs");
  EXPECT_EQ(entry("SessionName~12345678").count("Inquiry"), 0u);
  EXPECT_EQ(session->creationTime(), creation);
  EXPECT_EQ(session->sessionChatIdentity(), chat->identity());
}

// A store client that refuses every session name as taken.
class TakenNumbers : public FakeKeyValueService {
public:
  using FakeKeyValueService::FakeKeyValueService;
  void combine_and_rm_w_lockCode(const std::string& key, const std::string& lockCode, const Fields& values,
                                 const Names& remove, const Done& onDone, const ErrorCallback& onError) override
  {
    if (key.rfind("SessionName~", 0) != 0)
      return FakeKeyValueService::combine_and_rm_w_lockCode(key, lockCode, values, remove, onDone, onError);
    ++refused;
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
        hx::delegate::bind_w_args(boost::function<void()>([onError] { onError(hx::dl_WrongLockCode); }))));
  }
  int refused = 0;
};

TEST_F(SessionFactoryTest, AStoreThatTakesEveryNumberEndsTheJobAfterTheBound)
{
  const SmartPtr<TakenNumbers> store(new TakenNumbers(shared, "home-t"));
  CompoundProcess taken(shared, "home-t", SmartPtr<FakeKeyValueService>(store.get()));
  SmartPtr<application::testing::SupporterKind> other = taken.createUser<application::testing::SupporterKind>("pc-t");
  SmartPtr<Inquiry> copy = obtain<Inquiry>(taken, inquiry->getIdentity(), false);
  ASSERT_TRUE(copy);
  Answer answer;
  taken.facade->createSession(application::testing::configuration(logs), copy, SmartPtr<Supporter>(other.get()),
                              sessionCallback(answer), answer.onError());
  main.drain();
  EXPECT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.error, hx::dl_WrongLockCode);
  EXPECT_EQ(store->refused, SessionFactory::cMaxSessionNameAttempts);
  copy->onShutdownBegin();
  other->onShutdownBegin();
  made.erase(std::remove_if(made.begin(), made.end(),
                            [&](const SmartPtr<DomainObject>& o) { return o.get() == copy.get(); }),
             made.end());
  copy.reset();
  other.reset();
  main.drain();
}

TEST_F(SessionFactoryTest, DestroyReportsOnceAfterMeterSessionSessionChatAndNameAreGone)
{
  const SmartPtr<SessionImpl> session = created();
  ASSERT_TRUE(session);
  const std::string chat = Identity(session->sessionChatIdentity()).name();
  const std::string name = session->sessionNameIdentity();
  const std::string sessionKey = session->getAddr();
  const std::string meterKey = session->taxameter()->getAddr();
  const std::vector<std::string> gone = {sessionKey, meterKey, "ChatRecordOnServer~" + chat,
                                         "CurrentPosting~" + chat, name};
  for (const std::string& key : gone) ASSERT_TRUE(stored(key)) << key;
  int done = 0;
  Answer failed;
  bool allGoneAtDone = false;
  owner.facade->destroySession(
      SmartPtr<Session>(session.get()),
      [&] {
        ++done;
        allGoneAtDone = std::none_of(gone.begin(), gone.end(), [&](const std::string& key) { return stored(key); });
      },
      failed.onError());
  main.drain();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(failed.calls, 0) << failed.error;
  EXPECT_TRUE(allGoneAtDone);
  // The inquiry's own chats stay.
  for (const std::string& kept : {inquiry->historyIdentity(), inquiry->notesIdentity()}) {
    EXPECT_TRUE(stored("ChatRecordOnServer~" + Identity(kept).name())) << kept;
    EXPECT_TRUE(stored("CurrentPosting~" + Identity(kept).name())) << kept;
  }
}

TEST_F(SessionFactoryTest, AFailingRemovalStillLetsTheOthersRunAndReportsOnce)
{
  const SmartPtr<SessionImpl> session = created();
  ASSERT_TRUE(session);
  const std::string chat = Identity(session->sessionChatIdentity()).name();
  // The meter's, the session's and the session name's removals are
  // refused; the chat's, which looks the chat up first, comes later.
  owner.kvs->failNext("kvs::remove", hx::sl_ConnectionClosed, 3);
  int done = 0;
  Answer failed;
  owner.facade->destroySession(SmartPtr<Session>(session.get()), [&] { ++done; }, failed.onError());
  main.drain();
  EXPECT_EQ(done, 0);
  EXPECT_EQ(failed.calls, 1);
  EXPECT_EQ(failed.error, hx::sl_ConnectionClosed);
  EXPECT_EQ(owner.kvs->faultsLeft("kvs::remove"), 0);
  EXPECT_FALSE(stored("ChatRecordOnServer~" + chat));
  EXPECT_FALSE(stored("CurrentPosting~" + chat));
}

TEST_F(SessionFactoryTest, AnotherProgramsSessionIsRefusedOnceAndTheStoreStaysAsItWas)
{
  const SmartPtr<SessionImpl> session = created();
  ASSERT_TRUE(session);
  Answer found;
  customer.facade->findDistributed(session->getAddr(), found.onObject(), found.onError());
  main.drain();
  const SmartPtr<SessionImpl> copy = keep(found.as<SessionImpl>());
  ASSERT_TRUE(copy);
  ASSERT_FALSE(copy->isLocalCreatedSession());
  const auto snapshot = [this] {
    std::map<std::string, std::map<std::string, std::string>> all;
    for (const auto& view : shared.store().entries())
      all[view.key] = std::map<std::string, std::string>(view.fields.begin(), view.fields.end());
    return all;
  };
  const auto before = snapshot();
  int done = 0;
  Answer failed;
  customer.facade->destroySession(SmartPtr<Session>(copy.get()), [&] { ++done; }, failed.onError());
  main.drain();
  EXPECT_EQ(done, 0);
  EXPECT_EQ(failed.calls, 1);
  EXPECT_EQ(failed.error, hx::sl_WrongState);
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(session->isOpen());
}

TEST_F(SessionFactoryTest, TheFacadeDestroyedDuringACreationGivesNoCallback)
{
  LoneProgram lone;
  ASSERT_NO_FATAL_FAILURE(startLone(lone, "home-x", "pc-x"));
  Answer answer;
  SmartPtr<SessionFactory> factory = SessionFactory::create(lone.process->facade.get());
  factory->createSession(lone.inquiry, application::testing::configuration(logs),
                         SmartPtr<Supporter>(lone.supporter.get()), answer.onObject(), answer.onError());
  // Some parts have answered, others not.
  main.runOne();
  main.runOne();
  ASSERT_TRUE(factory->isRunning());
  lone.end();
  // The job let go of itself with the facade.
  EXPECT_FALSE(factory->isRunning());
  factory.reset();
  main.drain();
  EXPECT_EQ(answer.calls, 0);
}

TEST_F(SessionFactoryTest, TheFacadeDestroyedDuringADestructionGivesNoCallbackAndKeepsNothing)
{
  LoneProgram lone;
  ASSERT_NO_FATAL_FAILURE(startLone(lone, "home-y", "pc-y"));
  Answer made;
  lone.process->facade->createSession(application::testing::configuration(logs), lone.inquiry,
                                      SmartPtr<Supporter>(lone.supporter.get()), sessionCallback(made),
                                      made.onError());
  main.drain();
  ASSERT_EQ(made.calls, 1);
  ASSERT_FALSE(made.failed) << made.error;
  SmartPtr<Session> session(made.as<Session>().get());
  ASSERT_TRUE(session);
  int done = 0;
  Answer failed;
  SmartPtr<SessionFactory> factory = SessionFactory::create(lone.process->facade.get());
  // The caller's callbacks hold the session, as a closing inquiry's do.
  factory->destroy(session, [&done, session] { ++done; }, failed.onError());
  ASSERT_TRUE(factory->isRunning());
  main.runOne();
  session.reset();
  lone.end();
  // The job let go of itself and of the caller's callbacks with the facade.
  EXPECT_FALSE(factory->isRunning());
  factory.reset();
  main.drain();
  EXPECT_EQ(done, 0);
  EXPECT_EQ(failed.calls, 0);
}

}  // namespace
