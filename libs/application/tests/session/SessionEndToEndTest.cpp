// A support session between the supporter's and a customer's program
// through the local service program: the supporter's program owns and
// publishes the session, the customer's finds its copy, which follows the
// owner's state; the customer's calls of the session's functions reach the
// owner over the service's routing with the customer's endpoint as the
// caller the service vouches for, and are admitted or refused by it. With
// a second customer and a program that takes no part: the second
// customer's consent, asked in its own program, and who may call which of
// the session's functions; and the customer closing its own case through
// the company's list.
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiryIdentity.h"
#include "domainmodel/log/LogEventService.h"
#include "presentation/ArgCoder.h"
#include "support/ConfigurationWorld.h"
#include "support/RemoteAnswers.h"
#include "support/SessionLogDoubles.h"
#include "support/ServicePrograms.h"
#include "support/SessionWorld.h"
#include "support/StoreClient.h"
#include "support/UserKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using application::testing::Answer;
using application::testing::PostingsChat;
using application::testing::RecorderDouble;
using application::testing::SupporterKind;
using namespace application::dm;
using sl::testing::waitFor;

using Program = application::testing::ServiceProgram;

// The answers of one remote call: "ok" or the error's number.
struct SessionAnswers {
  std::vector<std::string> got;
  boost::function<void()> ok()
  {
    return [this] { got.push_back("ok"); };
  }
  SessionImpl::Failure err()
  {
    return [this](hx::ErrorID e) { got.push_back(std::to_string(static_cast<int>(e))); };
  }
};

using application::testing::cWrongState;

class SessionEndToEnd : public application::testing::ServicePrograms {
protected:
  void SetUp() override
  {
    EndpointFixture::SetUp();
    application::testing::ConfigurationWorld::useApplicationNames();
    RecorderDouble::stops = true;
    RecorderDouble::possible = true;
    RecorderDouble::calls.clear();
    logs = application::testing::scratchFolder("e2e-sessionlogs");
    onOwner([this] {
      for (Program* program : programs()) make(*program);
      network->setConnected(true);
    });
    for (Program* program : programs())
      ASSERT_TRUE(waitFor([&] { return on([&] { return program->stack.rpc->isConnected(); }); }));
    onOwner([this] {
      customer.user = SmartPtr<User>(customer.facade->createDistributed<LoggedOnUser>(ComputerIdentity("pc-c")).get());
      supporter.user = SmartPtr<User>(supporter.facade->createDistributed<SupporterKind>(ComputerIdentity("pc-s")).get());
    });
    ASSERT_TRUE(on([&] { return bool(customer.user) && bool(supporter.user); }));
  }
  void TearDown() override
  {
    onOwner([this] {
      std::vector<DomainObject*> objects;
      for (const auto& [program, found] : copies) objects.push_back(found.get());
      for (const SmartPtr<SessionImpl>& earlier : retired) objects.push_back(earlier.get());
      for (const SmartPtr<Taxameter>& earlier : retiredMeters) objects.push_back(earlier.get());
      objects.push_back(session.get());
      objects.push_back(meter.get());
      objects.push_back(list.get());
      for (DomainObject* object : objects)
        if (object) object->onShutdownBegin();
      copies.clear();
      copy.reset();
      retired.clear();
      retiredMeters.clear();
      session.reset();
      meter.reset();
      logToChat.reset();
      inquiryChat.reset();
      sessionChat.reset();
      list.reset();
      for (Program* program : programs()) program->reset();
    });
    EndpointFixture::TearDown();
  }
  // The programs of the case: the owner's and the customer's, and in the
  // suites with more parties theirs too.
  virtual std::vector<Program*> programs() { return {&customer, &supporter}; }
  void make(Program& program)
  {
    program.make(network, rpcUrl());
    InquiriesImpl::registerTypes(program.facade->serverDO_Repo()->creator());
    application::service::DistributedDO_Repository& distributed = *program.facade->distributedDO_Repo();
    distributed.creator().registerType<SessionImpl>();
    distributed.creator().registerType<Taxameter>();
    distributed.creator().registerType<LoggedOnUser>();
    distributed.creator().registerType<ConsoleUser>();
    distributed.creator().registerType<SupporterKind>();
    application::service::LocalDO_Repository& local = *program.facade->localRepo();
    local.creator().registerType<AccessControlService>();
    local.creator().registerType<RecorderDouble>();
    local.creator().registerType<TaskList>();
  }
  // The inquiry, created by the supporter and assigned to it, found and
  // attended by the customer; until the owner's program sees the customer.
  void openInquiry()
  {
    ServicePrograms::openInquiry(supporter, customer, "Inquiry~e2e-session");
    if (::testing::Test::HasFatalFailure()) return;
    onOwner([&] {
      supporter.inquiry->overtakeInquiryBySupporter(SmartPtr<Supporter>(dynamic_cast<Supporter*>(supporter.user.get())));
      customer.inquiry->attendVeryFirstTime(customer.user, Inquiry::Done(), [](hx::ErrorID) {});
    });
    ASSERT_TRUE(waitFor([&] {
      return on([&] {
        return supporter.inquiry->isAssigned() && supporter.inquiry->getClients().size() == 1 &&
               supporter.inquiry->getClients()[0]->isAvailable();
      });
    }));
  }
  // The owner's session, created as the factory does, and its copy in
  // every other program of the case once found (the customer's is `copy`).
  // A session opened before stays as it is until the end of the case.
  void openSession(const SmartPtr<RemoteAccessConfigurationValue>& configuration = {},
                   const std::string& name = "SessionName~87654321")
  {
    onOwner([&] {
      if (session) retired.push_back(session);
      if (meter) retiredMeters.push_back(meter);
      for (const auto& [program, found] : copies) retired.push_back(found);
      copies.clear();
      copy.reset();
      meter = supporter.facade->createDistributed<Taxameter>();
      logToChat = new LogEventToChatService;
      inquiryChat = new PostingsChat("inquiry", postings);
      sessionChat = new PostingsChat("session", postings);
      logToChat->set(LogEventToChatService::ChatPair(inquiryChat, sessionChat));
      const auto helper = SessionCreationHelper::create(
          SmartPtr<Supporter>(dynamic_cast<Supporter*>(supporter.user.get())), meter, logToChat, supporter.inquiry,
          configuration ? configuration : application::testing::configuration(logs), SmartPtr<Chat>(),
          SessionNameIdentity(name), "lock", SplashScreenUrlValue(), DateTime());
      session = supporter.facade->createDistributed<SessionImpl>(helper,
                                                                  SessionImpl::ChatPair(inquiryChat, sessionChat));
    });
    ASSERT_TRUE(on([&] { return bool(session) && session->isOpen(); }));
    for (Program* program : programs()) {
      if (program == &supporter) continue;
      // The owner's publication reaches the store in its own time: a look-up
      // just after the opening may miss it (seen on a loaded machine right
      // after the previous session of the table ended), so a missing copy is
      // looked up again for a while.
      hx::ErrorID lastError = hx::NoError;
      for (int attempt = 0; attempt < 30 && !on([&] { return bool(copies[program]); }); ++attempt) {
        bool looked = false;
        onOwner([&] {
          program->facade->distributedDO_Repo()->findAs<SessionImpl>(
              session->getAddr(),
              [this, program, &looked](const SmartPtr<SessionImpl>& found) {
                copies[program] = found;
                looked = true;
              },
              [&looked, &lastError](hx::ErrorID e) {
                lastError = e;
                looked = true;
              });
        });
        ASSERT_TRUE(waitFor([&] { return on([&] { return looked; }); }));
        if (!on([&] { return bool(copies[program]); })) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      ASSERT_TRUE(on([&] { return bool(copies[program]); })) << "the copy was not found: " << hx::toString(lastError);
    }
    copy = on([&] { return copies[&customer]; });
  }
  // One call of the owner's function through the customer's copy, as its
  // program makes it; until it is answered.
  using Function = void (SessionImpl::*)(const std::string&, const UserIdentity&, const SessionImpl::Result&,
                                         const SessionImpl::Failure&);
  std::vector<std::string> callFromCustomer(const std::string& function, Function method,
                                            const UserIdentity& identity)
  {
    SessionAnswers answers;
    onOwner([&] { copy->invoke(function, method, identity, answers.ok(), answers.err()); });
    EXPECT_TRUE(waitFor([&] { return on([&] { return answers.got.size(); }) > 0; })) << function;
    return on([&] { return answers.got; });
  }
  UserIdentity customerIdentity() { return on([&] { return customer.user->userIdentity(); }); }
  // What the owner's session chat was asked to post, as "<id> <first parameter>".
  std::vector<std::string> sessionPostings()
  {
    return on([&] {
      std::vector<std::string> found;
      for (const std::string& p : postings)
        if (p.rfind("session ", 0) == 0) found.push_back(p.substr(8));
      return found;
    });
  }

  // How many postings of that log id the owner's session chat was asked
  // for.
  std::size_t count(LogID id)
  {
    const std::string marker = std::to_string(static_cast<int>(id));
    const std::vector<std::string> seen = sessionPostings();
    return static_cast<std::size_t>(std::count_if(seen.begin(), seen.end(), [&marker](const std::string& p) {
      return p == marker || p.rfind(marker + " ", 0) == 0;
    }));
  }

  Program customer, supporter;
  std::string logs;
  SmartPtr<SessionImpl> session, copy;
  std::map<Program*, SmartPtr<SessionImpl>> copies;
  std::vector<SmartPtr<SessionImpl>> retired;
  std::vector<SmartPtr<Taxameter>> retiredMeters;
  SmartPtr<Inquiries> list;
  SmartPtr<Taxameter> meter;
  SmartPtr<LogEventToChatService> logToChat;
  SmartPtr<Chat> inquiryChat, sessionChat;
  std::vector<std::string> postings;
};

TEST_F(SessionEndToEnd, TheCustomersCopyOpensAndFollowsTheOwnersPresenter)
{
  ASSERT_NO_FATAL_FAILURE(openInquiry());
  ASSERT_NO_FATAL_FAILURE(openSession());
  const UserIdentity anna = customerIdentity();
  EXPECT_TRUE(on([&] { return copy->isOpen(); }));
  EXPECT_FALSE(on([&] { return copy->isLocalCreatedSession(); }));
  EXPECT_EQ(on([&] { return copy->functionOrder(); }), on([&] { return session->functionOrder(); }));
  ASSERT_TRUE(waitFor([&] { return on([&] { return bool(copy->inquiry()) && copy->participants().size() == 1; }); }));
  // A configuration that asks no permission lets the first joiner present.
  ASSERT_TRUE(waitFor([&] { return on([&] { return session->currentPresentingParticipantIdentity(); }) == anna; }));
  EXPECT_TRUE(waitFor([&] { return on([&] { return copy->currentPresentingParticipantIdentity(); }) == anna; }));

  onOwner([&] { session->stopPresentScreen(session->localCaller(), anna, {}, {}); });
  EXPECT_TRUE(waitFor([&] { return on([&] { return copy->currentPresentingParticipantIdentity(); }) == UserIdentity(); }));
}

// The customer's program calls for its own identity: it may start and stop
// its own presentation, but not take control of the presenter, which only
// the owner may; a refusal changes nothing on either side.
TEST_F(SessionEndToEnd, TheCustomersCallsAreAdmittedOrRefusedOverTheService)
{
  ASSERT_NO_FATAL_FAILURE(openInquiry());
  ASSERT_NO_FATAL_FAILURE(openSession());
  const UserIdentity anna = customerIdentity();
  ASSERT_TRUE(waitFor([&] { return on([&] { return copy->currentPresentingParticipantIdentity(); }) == anna; }));

  struct Row {
    const char* function;
    Function method;
    std::string answer;
    UserIdentity presenterAfter;  // on the owner and, in time, on the copy
  };
  const Row rows[] = {
      {"stopPresentScreen", &SessionImpl::stopPresentScreen, "ok", UserIdentity()},
      {"startControlingPresenter", &SessionImpl::startControlingPresenter, cWrongState, UserIdentity()},
      {"startPresentScreen", &SessionImpl::startPresentScreen, "ok", anna},
      {"startControlingPresenter", &SessionImpl::startControlingPresenter, cWrongState, anna},
  };
  for (const Row& row : rows) {
    const std::size_t before = sessionPostings().size();
    const std::vector<std::string> got = callFromCustomer(row.function, row.method, anna);
    ASSERT_EQ(got.size(), 1u) << row.function;
    EXPECT_EQ(got.front(), row.answer) << row.function;
    EXPECT_EQ(on([&] { return session->currentPresentingParticipantIdentity(); }), row.presenterAfter) << row.function;
    EXPECT_TRUE(waitFor([&] { return on([&] { return copy->currentPresentingParticipantIdentity(); }) == row.presenterAfter; }))
        << row.function;
    EXPECT_TRUE(on([&] { return std::string(session->currentControlingParticipantIdentity()); }) !=
                std::string(anna))
        << row.function;
    if (row.answer != "ok") {
      EXPECT_EQ(sessionPostings().size(), before) << row.function;
    }
  }
  // The owner itself may hand control to the customer once it no longer
  // presents: the refusals above were the caller's, not the state's.
  onOwner([&] { session->stopPresentScreen(session->localCaller(), anna, {}, {}); });
  std::vector<std::string> owners;
  onOwner([&] {
    session->startControlingPresenter(session->localCaller(), anna, [&owners](const std::string&) { owners.push_back("ok"); },
                                      [&owners](hx::ErrorID e) { owners.push_back(hx::toString(e)); });
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return owners.size(); }) > 0; }));
  EXPECT_EQ(on([&] { return owners; }), std::vector<std::string>{"ok"});
  EXPECT_TRUE(waitFor([&] { return on([&] { return copy->currentControlingParticipantIdentity(); }) == anna; }));
}

TEST_F(SessionEndToEnd, TheCustomersLogEventsReachTheOwner)
{
  ASSERT_NO_FATAL_FAILURE(openInquiry());
  ASSERT_NO_FATAL_FAILURE(openSession());
  onOwner([&] { customer.facade->instance<LogEventService>()->mLogEvent(LogEvent(LOG_SESSION_PRESENT_STOP, {"Anna"})); });
  const std::string expected = std::to_string(static_cast<int>(LOG_SESSION_PRESENT_STOP)) + " Anna";
  ASSERT_TRUE(waitFor([&] {
    const std::vector<std::string> seen = sessionPostings();
    return std::find(seen.begin(), seen.end(), expected) != seen.end();
  }));
  // Once: the copy posts nothing itself, the owner writes it.
  const std::vector<std::string> seen = sessionPostings();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), expected), 1);

  // The direct call answers the customer.
  SessionAnswers answers;
  onOwner([&] {
    copy->invoke("logToSession", &SessionImpl::logToSession, LogEvent(LOG_SESSION_PRESENT_STOP, {"Bert"}),
                 answers.ok(), answers.err());
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return answers.got.size(); }) > 0; }));
  EXPECT_EQ(on([&] { return answers.got; }), std::vector<std::string>{"ok"});
  const std::vector<std::string> after = sessionPostings();
  EXPECT_EQ(std::count(after.begin(), after.end(), std::to_string(static_cast<int>(LOG_SESSION_PRESENT_STOP)) + " Bert"),
            1);
}

// The customer closes its own case: the company's list finishes the
// inquiry's session, whose "close" reaches the owner from the customer's
// program, which the owner admits as a participant's.
TEST_F(SessionEndToEnd, TheCustomersCloseThroughTheCompanyListIsAdmittedAndStartsTheClosing)
{
  ASSERT_NO_FATAL_FAILURE(openInquiry());
  ASSERT_NO_FATAL_FAILURE(openSession());
  ASSERT_TRUE(command(R"({"cmd":"kvs.seed","key":"Inquiries~acme","fields":[["$type","Inquiries"],["$version","1.0"]]})"));
  Answer found;
  onOwner([&] { customer.facade->findOnServer(Identity("Inquiries~acme"), found.onObject(), found.onError()); });
  ASSERT_TRUE(waitFor([&] { return on([&] { return found.calls; }) > 0; }));
  ASSERT_FALSE(on([&] { return found.failed; })) << on([&] { return found.error; });
  onOwner([&] { list = found.as<Inquiries>(); });
  ASSERT_TRUE(on([&] { return bool(list); }));
  const std::string address = on([&] { return session->getAddr(); });
  onOwner([&] { supporter.inquiry->assignSession(SmartPtr<Session>(session.get())); });
  ASSERT_TRUE(waitFor([&] { return on([&] { return std::string(customer.inquiry->assignedSession()); }) == address; }));
  ASSERT_EQ(count(LOG_SESSION_CLOSE), 0u);

  onOwner([&] { list->closeInquiry(InquiryIdentity(customer.inquiry->getIdentity()), customer.user); });
  // Admitted: the closing begins (where its end states lead is no matter
  // of the caller check).
  ASSERT_TRUE(waitFor([&] { return !on([&] { return session->isOpen(); }); }));
  EXPECT_EQ(count(LOG_SESSION_CLOSE), 1u);
  EXPECT_EQ(on([&] { return RecorderDouble::calls; }), std::vector<std::string>{"finallyStop"});
  // The customer's copy follows: the session no longer counts as open.
  EXPECT_TRUE(waitFor([&] { return !on([&] { return copy->isOpen(); }); }));
  // The end runs on to its close and the session leaves the inquiry; no
  // part of the support case is left half taken apart when the programs end.
  EXPECT_TRUE(waitFor([&] { return on([&] { return session->state() == SESSION_CLOSED; }); }));
  EXPECT_TRUE(waitFor([&] { return on([&] { return std::string(supporter.inquiry->assignedSession()).empty(); }); }));
}

// Two customers and a program that takes no part: the second customer's
// consent hook answers as the case says, in its own program.
class SessionParties : public SessionEndToEnd {
protected:
  void SetUp() override
  {
    SessionEndToEnd::SetUp();
    if (HasFatalFailure()) return;
    onOwner([this] {
      const SmartPtr<LoggedOnUser> bert = second.facade->createDistributed<LoggedOnUser>(ComputerIdentity("pc-d"));
      second.user = SmartPtr<User>(bert.get());
      if (bert)
        bert->hookGeneralConfirmationRequestFromMainView(
            [this](const LoggedOnUser::AnswerCallback& answer, const UserIdentity&, const std::string&,
                   const std::string&) {
              ++questions;
              if (reply)
                answer(*reply);
              else
                held = answer;
            });
    });
    ASSERT_TRUE(on([&] { return bool(second.user); }));
  }
  void TearDown() override
  {
    onOwner([this] { held.clear(); });
    SessionEndToEnd::TearDown();
  }
  std::vector<Program*> programs() override { return {&customer, &supporter, &second, &stranger}; }
  // Both customers attend the inquiry, the first one first; until the
  // owner's program sees them both.
  void openInquiry()
  {
    ASSERT_NO_FATAL_FAILURE(SessionEndToEnd::openInquiry());
    ASSERT_NO_FATAL_FAILURE(holdInquiry(second, "Inquiry~e2e-session"));
    onOwner([&] { second.inquiry->attendVeryFirstTime(second.user, Inquiry::Done(), [](hx::ErrorID) {}); });
    ASSERT_TRUE(waitFor([&] {
      return on([&] {
        const auto clients = supporter.inquiry->getClients();
        return clients.size() == 2 && clients[0]->isAvailable() && clients[1]->isAvailable();
      });
    }));
  }
  UserIdentity secondIdentity() { return on([&] { return second.user->userIdentity(); }); }

  Program second, stranger;
  // Answers of calls that may still be pending when the programs go.
  std::list<SessionAnswers> kept;
  // The second customer's answer; none: the question stays open.
  std::optional<User::UserAnswer> reply;
  LoggedOnUser::AnswerCallback held;
  int questions = 0;
};

// The second customer asks to present through its copy; the owner's consent
// service puts the question to the second customer's program, whose answer
// decides. An unanswered question changes nothing until the dialog's own
// time-out answers it.
TEST_F(SessionParties, TheSecondCustomersConsentIsAskedInItsProgramAndItsAnswerDecides)
{
  ASSERT_NO_FATAL_FAILURE(openInquiry());
  ASSERT_NO_FATAL_FAILURE(openSession(application::testing::configuration(logs, 0, true)));
  // The first customer, the first joiner, is asked at once and has nobody
  // to ask: that is a refusal.
  ASSERT_TRUE(waitFor([&] { return count(LOG_SESSION_PRESENT_DENIED) == 1; }));
  const UserIdentity bert = secondIdentity();

  const struct {
    const char* name;
    std::optional<User::UserAnswer> answer;
    LogID logged;
    bool granted;
  } cases[] = {
      {"no", User::AnswerRefused, LOG_SESSION_PRESENT_DENIED, false},
      {"never", std::nullopt, LOG_SESSION_PRESENT_TIMEOUT, false},
      {"yes", User::AnswerAgreed, LOG_SESSION_PRESENT_ACCEPTED, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    onOwner([&] {
      reply = c.answer;
      questions = 0;
    });
    const std::size_t before = count(c.logged);
    SessionAnswers answers;
    onOwner([&] {
      copies[&second]->invoke("startPresentScreen", &SessionImpl::startPresentScreen, bert, answers.ok(),
                              answers.err());
    });
    // Answered before the consent.
    ASSERT_TRUE(waitFor([&] { return on([&] { return answers.got.size(); }) > 0; }));
    EXPECT_EQ(on([&] { return answers.got; }), std::vector<std::string>{"ok"});
    if (!c.answer) {
      ASSERT_TRUE(waitFor([&] { return on([&] { return bool(held); }); }));
      EXPECT_EQ(count(c.logged), before);
      EXPECT_NE(on([&] { return session->currentPresentingParticipantIdentity(); }), bert);
      EXPECT_FALSE(on([&] { return session->accessControl()->hasAccessGranted(bert); }));
      // What the question's dialog answers when its time is up.
      onOwner([&] {
        const LoggedOnUser::AnswerCallback answer = held;
        held.clear();
        answer(User::AnswerNotInTime);
      });
    }
    ASSERT_TRUE(waitFor([&] { return count(c.logged) == before + 1; }));
    EXPECT_EQ(on([&] { return questions; }), 1);
    EXPECT_EQ(on([&] { return session->accessControl()->hasAccessGranted(bert); }), c.granted);
    EXPECT_EQ(on([&] { return session->currentPresentingParticipantIdentity(); }) == bert, c.granted);
  }
  // The second customer presents, and its copy shows it.
  EXPECT_TRUE(waitFor([&] { return on([&] { return copies[&second]->currentPresentingParticipantIdentity(); }) == bert; }));
}

// Who may call which of the session's nine functions, each call made by
// its program over the service (the owner's on its own session): the
// owner, the named customer's program, the other customer's program and a
// program that takes no part. A refusal answers sl_WrongState and changes
// nothing; an admitted "close" starts the closing, and the next caller
// gets a session of its own.
TEST_F(SessionParties, EachFunctionAdmitsOnlyItsCallersAcrossThePrograms)
{
  ASSERT_NO_FATAL_FAILURE(openInquiry());
  int sessions = 0;
  const auto open = [&] { openSession({}, "SessionName~8765432" + std::to_string(sessions++)); };
  ASSERT_NO_FATAL_FAILURE(open());
  const UserIdentity anna = customerIdentity();
  const LogEvent event(LOG_SESSION_PRESENT_STOP, {"x"});
  std::size_t closes = 0;

  using Call = std::function<void(SessionImpl&, SessionAnswers&)>;
  const auto forAnna = [&anna](const char* function, Function method) -> Call {
    return [=](SessionImpl& on, SessionAnswers& answers) { on.invoke(function, method, anna, answers.ok(), answers.err()); };
  };
  // Before each call, on the owner's session: the roles and Anna's grant
  // set so that an admitted call would change them.
  const auto roles = [this, &anna](bool presents, bool controls, bool granted) {
    return [this, &anna, presents, controls, granted] {
      const SmartPtr<LastingUserDescription> annaAsParticipant = session->participantsWithOwner().find(anna);
      session->setPresenter(presents ? annaAsParticipant : SmartPtr<LastingUserDescription>());
      session->setControler(controls ? annaAsParticipant : SmartPtr<LastingUserDescription>());
      if (granted)
        session->accessControl()->grantAccess(anna);
      else
        session->accessControl()->revokeAccessOf(anna);
    };
  };
  struct Row {
    const char* function;
    Call call;
    std::function<void()> prepare;
    bool owner, namedOne, otherOne, stranger;
  };
  const Row rows[] = {
      {"startPresentScreen", forAnna("startPresentScreen", &SessionImpl::startPresentScreen),
       roles(false, false, true), true, true, false, false},
      {"stopPresentScreen", forAnna("stopPresentScreen", &SessionImpl::stopPresentScreen), roles(true, false, true),
       true, true, false, false},
      {"startControlingPresenter", forAnna("startControlingPresenter", &SessionImpl::startControlingPresenter),
       roles(false, false, true), true, false, false, false},
      {"stopControlingPresenter", forAnna("stopControlingPresenter", &SessionImpl::stopControlingPresenter),
       roles(false, true, true), true, true, false, false},
      {"grantAccess", forAnna("grantAccess", &SessionImpl::grantAccess), roles(false, false, false), true, true, false,
       false},
      {"revokeAccess", forAnna("revokeAccess", &SessionImpl::revokeAccess), roles(false, false, true), true, true,
       false, false},
      {"emergencyRemoteAccessStop", forAnna("emergencyRemoteAccessStop", &SessionImpl::emergencyRemoteAccessStop),
       roles(true, false, true), true, true, false, false},
      {"logToSession",
       [&event](SessionImpl& on, SessionAnswers& answers) {
         on.invoke("logToSession", &SessionImpl::logToSession, event, answers.ok(), answers.err());
       },
       roles(false, false, true), true, true, true, false},
      {"close",
       [](SessionImpl& on, SessionAnswers& answers) { on.invoke("close", &SessionImpl::close, answers.ok(), answers.err()); },
       roles(true, false, true), true, true, true, false},
  };
  const std::pair<Program*, bool Row::*> callers[] = {
      {&supporter, &Row::owner}, {&customer, &Row::namedOne}, {&second, &Row::otherOne}, {&stranger, &Row::stranger}};
  for (const Row& row : rows) {
    for (const auto& caller : callers) {
      Program* const program = caller.first;
      const bool admitted = row.*caller.second;
      const std::string where = std::string(row.function) + " from " + on([&] { return program->stack.rpc->home(); });
      SCOPED_TRACE(where);
      onOwner(row.prepare);
      struct Seen {
        std::size_t postings;
        UserIdentity presenter, controller;
        bool granted;
        SessionState state;
      };
      // The reports on why a presenter went away follow the roles this
      // row set up, in their own time; they are no effect of the call.
      const auto effects = [&] {
        return static_cast<std::size_t>(std::count_if(postings.begin(), postings.end(), [](const std::string& p) {
          for (int id = LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT;
               id <= LOG_SESSION_PRESENTER_DISCONNECTED_REBOOT_SECURITY_SCREEN; ++id)
            if (p.find(" " + std::to_string(id) + " ") != std::string::npos) return false;
          return true;
        }));
      };
      const auto seen = [&] {
        return on([&] {
          return Seen{effects(), session->currentPresentingParticipantIdentity(),
                      session->currentControlingParticipantIdentity(), session->accessControl()->hasAccessGranted(anna),
                      session->state()};
        });
      };
      const Seen before = seen();
      // An admitted close is answered at its end, after the case.
      SessionAnswers& answers = kept.emplace_back();
      onOwner([&] { row.call(program == &supporter ? *session : *copies[program], answers); });
      if (admitted && std::string(row.function) == "close") {
        // The closing began; its answer comes only at its end, and it is
        // no refusal.
        ASSERT_TRUE(waitFor([&] { return !on([&] { return session->isOpen(); }); }));
        EXPECT_EQ(count(LOG_SESSION_CLOSE), closes + 1);
        closes = count(LOG_SESSION_CLOSE);
        // The answer follows the session's destruction, which in this world
        // misses the parts only the session factory makes; whatever it
        // says, it is no refusal. Awaited, so that no end is still under
        // way when the next session opens or the programs end.
        ASSERT_TRUE(waitFor([&] { return on([&] { return answers.got.size(); }) > 0; }));
        for (const std::string& answer : on([&] { return answers.got; })) EXPECT_NE(answer, cWrongState);
        ASSERT_NO_FATAL_FAILURE(open());
        continue;
      }
      ASSERT_TRUE(waitFor([&] { return on([&] { return answers.got.size(); }) > 0; }));
      ASSERT_EQ(on([&] { return answers.got.size(); }), 1u);
      if (admitted) {
        EXPECT_EQ(on([&] { return answers.got.front(); }), "ok");
        continue;
      }
      EXPECT_EQ(on([&] { return answers.got.front(); }), cWrongState);
      const Seen after = seen();
      EXPECT_EQ(after.postings, before.postings);
      EXPECT_EQ(after.presenter, before.presenter);
      EXPECT_EQ(after.controller, before.controller);
      EXPECT_EQ(after.granted, before.granted);
      EXPECT_EQ(after.state, SESSION_OPEN);
    }
  }
}

}  // namespace
