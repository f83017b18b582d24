// A support case made whole through the local service program: the
// customer's request by company ID lands in the company's list and in his
// computer's list, attended by his user, and his read model shows it
// unclaimed; the supporter's program claims it and opens the session with
// the real factories, which the customer's copy shows open; a second
// customer's program finds the inquiry by the session number, joins,
// attends and leaves.
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountName.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/product/ProductVersion.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/session/ChatRecordOnServer.h"
#include "domainmodel/session/CurrentPosting.h"
#include "domainmodel/session/SessionName.h"
#include "startup/VersionInfo.h"
#include "support/ConfigurationWorld.h"
#include "support/LogCapture.h"
#include "support/ServicePrograms.h"
#include "support/SessionWorld.h"
#include "support/StoreClient.h"
#include "support/UserKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using application::testing::Answer;
using application::testing::RecorderDouble;
using application::testing::SupporterKind;
using namespace application::dm;
using sl::testing::waitFor;

using Program = application::testing::ServiceProgram;

constexpr const char* cCompanyId = "0123456789";

class SupportCaseEndToEnd : public application::testing::ServicePrograms {
protected:
  void SetUp() override
  {
    EndpointFixture::SetUp();
    application::testing::ConfigurationWorld::useApplicationNames();
    RecorderDouble::stops = true;
    RecorderDouble::possible = true;
    RecorderDouble::calls.clear();
    logs = application::testing::scratchFolder("e2e-supportcase");
    onOwner([this] {
      for (Program* program : programs()) make(*program);
      network->setConnected(true);
    });
    for (Program* program : programs())
      ASSERT_TRUE(waitFor([&] { return on([&] { return program->stack.rpc->isConnected(); }); }));
    onOwner([this] {
      customer.user = SmartPtr<User>(customer.facade->createDistributed<LoggedOnUser>(ComputerIdentity("pc-c")).get());
      second.user = SmartPtr<User>(second.facade->createDistributed<LoggedOnUser>(ComputerIdentity("pc-o")).get());
      const SmartPtr<SupporterKind> kind = supporter.facade->createDistributed<SupporterKind>(ComputerIdentity("pc-s"));
      if (kind) kind->companyAccountNameIdentity(CompanyAccountNameIdentity(cCompanyId));
      supporter.user = SmartPtr<User>(kind.get());
    });
    ASSERT_TRUE(on([&] { return customer.user && second.user && supporter.user; }));
    // The company with its account, name object and list; each customer's
    // computer with its record.
    const auto account = obtain<CompanyAccount>(supporter, "CompanyAccount~acme", true);
    const auto name = obtain<CompanyAccountName>(supporter, std::string("CompanyAccountName~") + cCompanyId, true);
    companyList = obtain<Inquiries>(supporter, "Inquiries~acme", true);
    ASSERT_TRUE(account && name && companyList);
    onOwner([&] {
      account->set(CompanyAccountNameIdentity(cCompanyId));
      name->set(CompanyAccountIdentity("acme"));
    });
    held.push_back(SmartPtr<DomainObject>(account.get()));
    held.push_back(SmartPtr<DomainObject>(name.get()));
    for (auto [program, computer] : {std::pair{&customer, "Computer~pc-c"}, std::pair{&second, "Computer~pc-o"}}) {
      const auto pc = obtain<Computer>(*program, computer, true);
      ASSERT_TRUE(pc);
      held.push_back(SmartPtr<DomainObject>(pc.get()));
    }
  }
  void TearDown() override
  {
    onOwner([this] {
      if (model) model->onShutdownBegin();
      model.reset();
      for (auto it = held.rbegin(); it != held.rend(); ++it) (*it)->onShutdownBegin();
      held.clear();
      if (companyList) companyList->onShutdownBegin();
      companyList.reset();
      for (Program* program : programs()) program->reset();
    });
    EndpointFixture::TearDown();
  }
  std::vector<Program*> programs() { return {&customer, &supporter, &second}; }
  void make(Program& program)
  {
    program.make(network, rpcUrl());
    application::service::DomainObjectCreator& server = program.facade->serverDO_Repo()->creator();
    InquiriesImpl::registerTypes(server);
    server.registerType<ChatRecordOnServer>();
    server.registerType<CurrentPosting>();
    server.registerType<CompanyAccount>();
    server.registerType<CompanyAccountName>();
    server.registerType<SessionName>();
    server.registerType<Computer>();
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
    local.creator().registerType<ChatImpl>();
    local.creator().registerType<LogEventToChatService>();
    local.creator().registerType<InquiryRdModelProjectionActive>();
    local.creator().registerType<ProductVersion>();
    tirem::VersionInfo version;
    version.initMin("9.0.0.0");
    local.add(SmartPtr<DomainObject>(program.facade->createLocalSingleton<ProductVersion>(version).get()));
  }
  // The stored object, made or found by the program, once it answered.
  template <class T>
  SmartPtr<T> obtain(Program& program, const std::string& identity, bool create)
  {
    Answer answer;
    onOwner([&] {
      if (create)
        program.facade->createOnServer(Identity(identity), answer.onObject(), answer.onError());
      else
        program.facade->findOnServer(Identity(identity), answer.onObject(), answer.onError());
    });
    EXPECT_TRUE(waitFor([&] { return on([&] { return answer.calls; }) > 0; })) << identity;
    EXPECT_FALSE(on([&] { return answer.failed; })) << identity << ": " << on([&] { return answer.error; });
    return on([&] { return answer.as<T>(); });
  }
  // Whether the list holds the inquiry.
  bool lists(const SmartPtr<Inquiries>& list, const std::string& inquiry)
  {
    return on([&] {
      const auto entries = list->inquiryTreatments();
      return std::find(entries.begin(), entries.end(), Identity(inquiry)) != entries.end();
    });
  }
  // The description of that user among the inquiry's participants.
  SmartPtr<ClientInInquiryDescription> participant(const SmartPtr<Inquiry>& inquiry, const SmartPtr<User>& user)
  {
    for (const auto& client : inquiry->getClients())
      if (client->isSameUser(user->userIdentity())) return client;
    return SmartPtr<ClientInInquiryDescription>();
  }
  void keepHeld(const SmartPtr<DomainObject>& object)
  {
    onOwner([&] { held.push_back(object); });
  }

  Program customer, supporter, second;
  std::string logs;
  SmartPtr<Inquiries> companyList;
  SmartPtr<InquiryRdModelProjection> model;
  std::vector<SmartPtr<DomainObject>> held;
};

TEST_F(SupportCaseEndToEnd, ARequestByCompanyIdIsListedAttendedClaimedOpenedAndJoinedByASecondCustomer)
{
  norvale::testing::LogCapture log;
  // The customer's request.
  Answer request;
  onOwner([&] {
    customer.facade->createInquiryByClient(CompanyAccountNameIdentity(cCompanyId),
                                           SmartPtr<LoggedOnUser>(dynamic_cast<LoggedOnUser*>(customer.user.get())),
                                           "Firma", "Erika", "+49 30 2", "Bitte helfen", "", request.onObject(),
                                           request.onError());
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return request.calls; }) > 0; }));
  ASSERT_FALSE(on([&] { return request.failed; })) << on([&] { return request.error; });
  onOwner([&] { customer.inquiry = request.as<Inquiry>(); });
  ASSERT_TRUE(on([&] { return bool(customer.inquiry); }));
  const std::string identity = on([&] { return customer.inquiry->getIdentity(); });

  // In the company's list, as the supporter's program sees it.
  EXPECT_TRUE(waitFor([&] { return lists(companyList, identity); }));
  // Attended by his user: his participant keys, and his computer's list.
  EXPECT_TRUE(waitFor([&] {
    return on([&] {
      const auto entry = participant(customer.inquiry, customer.user);
      return entry && entry->isAvailable() && customer.inquiry->assignedClient() == customer.user->userIdentity();
    });
  }));
  const SmartPtr<Inquiries> computerList = obtain<Inquiries>(customer, "Inquiries~pc-c", false);
  ASSERT_TRUE(computerList);
  keepHeld(SmartPtr<DomainObject>(computerList.get()));
  EXPECT_TRUE(waitFor([&] { return lists(computerList, identity); }));
  // His read model shows it unclaimed.
  hx::ErrorID failed = hx::NoError;
  onOwner([&] {
    customer.facade->createInquiryRdModelProjection(
        customer.inquiry, [&](const SmartPtr<InquiryRdModelProjection>& made) { model = made; },
        [&failed](hx::ErrorID error) { failed = error; });
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return bool(model) || failed != hx::NoError; }); }));
  ASSERT_EQ(on([&] { return failed; }), hx::NoError);
  EXPECT_TRUE(on([&] { return model->isUnclaimed(); }));

  // The supporter claims it and opens the session.
  supporter.inquiry = obtain<Inquiry>(supporter, identity, false);
  ASSERT_TRUE(on([&] { return bool(supporter.inquiry); }));
  int started = 0;
  hx::ErrorID startError = hx::NoError;
  onOwner([&] {
    const SmartPtr<Supporter> owner(dynamic_cast<Supporter*>(supporter.user.get()));
    supporter.inquiry->overtakeInquiryBySupporter(owner);
    supporter.inquiry->startSession(application::testing::configuration(logs), owner, [&started] { ++started; },
                                    [&startError](hx::ErrorID error) { startError = error; });
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return started > 0 || startError != hx::NoError; }); }));
  ASSERT_EQ(on([&] { return startError; }), hx::NoError);
  SmartPtr<Session> session;
  onOwner([&] {
    supporter.facade->findSessionByInquiry(
        supporter.inquiry, [&](const SmartPtr<Session>& found) { session = found; }, [](hx::ErrorID) {});
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return bool(session); }); }));
  keepHeld(SmartPtr<DomainObject>(session.get()));
  EXPECT_TRUE(waitFor([&] { return on([&] { return model->isAssigned(); }); }));
  // The customer's copy of the session, open.
  ASSERT_TRUE(waitFor([&] { return on([&] { return !customer.inquiry->assignedSession().empty(); }); }));
  SmartPtr<Session> copy;
  onOwner([&] {
    customer.facade->findSessionByInquiry(
        customer.inquiry, [&](const SmartPtr<Session>& found) { copy = found; }, [](hx::ErrorID) {});
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return bool(copy); }); }));
  keepHeld(SmartPtr<DomainObject>(copy.get()));
  EXPECT_TRUE(waitFor([&] { return on([&] { return copy->isOpen(); }); }));

  // A second customer finds the inquiry by the session number, joins,
  // attends and leaves.
  const std::string number = on([&] { return std::string(session->sessionNameIdentity()); });
  const SmartPtr<SessionName> name = obtain<SessionName>(second, number, false);
  ASSERT_TRUE(name);
  keepHeld(SmartPtr<DomainObject>(name.get()));
  EXPECT_EQ(on([&] { return std::string(name->inquiryIdentity()); }), identity);
  const std::string secondHome = on([&] { return second.stack.rpc->home(); });
  std::vector<std::string> answers;
  onOwner([&] {
    auto* user = dynamic_cast<UserImpl*>(second.user.get());
    user->joinInquiry(secondHome, name->inquiryIdentity(), [&](const std::string&) { answers.push_back("joined"); },
                      [&](hx::ErrorID error) { answers.push_back(std::to_string(static_cast<int>(error))); });
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return answers.size(); }) > 0; }));
  EXPECT_EQ(on([&] { return answers; }), std::vector<std::string>{"joined"});
  EXPECT_TRUE(waitFor([&] {
    return on([&] {
      const auto entry = participant(supporter.inquiry, second.user);
      return entry && entry->isAvailable();
    });
  }));
  onOwner([&] {
    auto* user = dynamic_cast<UserImpl*>(second.user.get());
    user->leaveInquiry(name->inquiryIdentity(), [&](const std::string&) { answers.push_back("left"); },
                       [&](hx::ErrorID error) { answers.push_back(std::to_string(static_cast<int>(error))); });
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return answers.size(); }) > 1; }));
  EXPECT_EQ(on([&] { return answers.back(); }), "left");
  EXPECT_TRUE(waitFor([&] {
    return on([&] {
      const auto entry = participant(supporter.inquiry, second.user);
      return entry && !entry->isWithinInquiry();
    });
  }));
  // The first customer is still there, and his attendance went through.
  EXPECT_TRUE(on([&] { return participant(supporter.inquiry, customer.user)->isWithinInquiry(); }));
  EXPECT_TRUE(log.linesWith("first attendance").empty());
}

}  // namespace
