// A support session between the supporter's and a customer's program
// through the local service program: the supporter's program owns and
// publishes the session, the customer's finds its copy, which follows the
// owner's state; the customer's calls of the session's functions reach the
// owner over the service's routing with the customer's endpoint as the
// caller the service vouches for, and are admitted or refused by it.
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/log/LogEventService.h"
#include "presentation/ArgCoder.h"
#include "support/ConfigurationWorld.h"
#include "support/SessionLogDoubles.h"
#include "support/ServicePrograms.h"
#include "support/SessionWorld.h"
#include "support/StoreClient.h"
#include "support/UserKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using application::testing::PostingsChat;
using application::testing::RecorderDouble;
using application::testing::SupporterKind;
using namespace application::dm;
using sl::testing::waitFor;

using Program = application::testing::ServiceProgram;

// The answers of one remote call: "ok" or the error's number.
struct Answers {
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

const std::string cWrongState = std::to_string(static_cast<int>(hx::sl_WrongState));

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
      for (Program* program : {&customer, &supporter}) make(*program);
      network->setConnected(true);
    });
    for (Program* program : {&customer, &supporter})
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
      for (DomainObject* object : {static_cast<DomainObject*>(copy.get()), static_cast<DomainObject*>(session.get()),
                                   static_cast<DomainObject*>(meter.get())})
        if (object) object->onShutdownBegin();
      copy.reset();
      session.reset();
      meter.reset();
      logToChat.reset();
      inquiryChat.reset();
      sessionChat.reset();
      for (Program* program : {&customer, &supporter}) program->reset();
    });
    EndpointFixture::TearDown();
  }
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
  // The owner's session, created as the factory does, and the customer's
  // copy once found.
  void openSession()
  {
    onOwner([&] {
      meter = supporter.facade->createDistributed<Taxameter>();
      logToChat = new LogEventToChatService;
      inquiryChat = new PostingsChat("inquiry", postings);
      sessionChat = new PostingsChat("session", postings);
      logToChat->set(LogEventToChatService::ChatPair(inquiryChat, sessionChat));
      const auto helper = SessionCreationHelper::create(
          SmartPtr<Supporter>(dynamic_cast<Supporter*>(supporter.user.get())), meter, logToChat, supporter.inquiry,
          application::testing::configuration(logs), SmartPtr<Chat>(), SessionNameIdentity("SessionName~87654321"),
          "lock", SplashScreenUrlValue(), DateTime());
      session = supporter.facade->createDistributed<SessionImpl>(helper,
                                                                  SessionImpl::ChatPair(inquiryChat, sessionChat));
    });
    ASSERT_TRUE(on([&] { return bool(session) && session->isOpen(); }));
    bool looked = false;
    onOwner([&] {
      customer.facade->distributedDO_Repo()->findAs<SessionImpl>(
          session->getAddr(),
          [this, &looked](const SmartPtr<SessionImpl>& found) {
            copy = found;
            looked = true;
          },
          [&looked](hx::ErrorID e) {
            ADD_FAILURE() << "the copy was not found: " << hx::toString(e);
            looked = true;
          });
    });
    ASSERT_TRUE(waitFor([&] { return on([&] { return looked; }); }));
    ASSERT_TRUE(on([&] { return bool(copy); }));
  }
  // One call of the owner's function through the customer's copy, as its
  // program makes it; until it is answered.
  using Function = void (SessionImpl::*)(const std::string&, const UserIdentity&, const SessionImpl::Result&,
                                         const SessionImpl::Failure&);
  std::vector<std::string> callFromCustomer(const std::string& function, Function method,
                                            const UserIdentity& identity)
  {
    Answers answers;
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

  Program customer, supporter;
  std::string logs;
  SmartPtr<SessionImpl> session, copy;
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
  Answers answers;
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

}  // namespace
