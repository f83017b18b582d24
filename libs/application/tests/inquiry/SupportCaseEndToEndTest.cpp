// A support case made whole through the local service program: the
// customer's request by company ID lands in the company's list and in his
// computer's list, attended by his user, and his read model shows it
// unclaimed; the supporter's program claims it and opens the session with
// the real factories, which the customer's copy shows open; a second
// customer's program finds the inquiry by the session number, joins,
// attends and leaves; the case closed by the supporter and by the customer
// himself, each time ending and erasing the session and closing the
// inquiry.
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountName.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/product/ProductVersion.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/session/ChatRecordOnServer.h"
#include "domainmodel/session/CurrentPosting.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/session/Taxameter.h"
#include "network/SupporterDescriptionValue.h"
#include "startup/VersionInfo.h"
#include "support/ConfigurationWorld.h"
#include "support/LogCapture.h"
#include "support/ServicePrograms.h"
#include "support/SessionWorld.h"
#include "support/StoreClient.h"
#include "support/UserKinds.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <algorithm>
#include <map>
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
      session.reset();
      copy.reset();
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
  // The customer's request by company ID; its identity, empty if none came.
  std::string request()
  {
    Answer answer;
    onOwner([&] {
      customer.facade->createInquiryByClient(CompanyAccountNameIdentity(cCompanyId),
                                             SmartPtr<LoggedOnUser>(dynamic_cast<LoggedOnUser*>(customer.user.get())),
                                             "Firma", "Erika", "+49 30 2", "Bitte helfen", "", answer.onObject(),
                                             answer.onError());
    });
    EXPECT_TRUE(waitFor([&] { return on([&] { return answer.calls; }) > 0; }));
    EXPECT_FALSE(on([&] { return answer.failed; })) << on([&] { return answer.error; });
    onOwner([&] { customer.inquiry = answer.as<Inquiry>(); });
    return on([&] { return customer.inquiry ? customer.inquiry->getIdentity() : std::string(); });
  }
  // The supporter's program claims the inquiry and opens its session; the
  // session it owns, null if none came.
  SmartPtr<Session> claimAndOpen(const std::string& identity)
  {
    supporter.inquiry = obtain<Inquiry>(supporter, identity, false);
    if (!on([&] { return bool(supporter.inquiry); })) return SmartPtr<Session>();
    int started = 0;
    hx::ErrorID startError = hx::NoError;
    onOwner([&] {
      const SmartPtr<Supporter> owner(dynamic_cast<Supporter*>(supporter.user.get()));
      supporter.inquiry->overtakeInquiryBySupporter(owner);
      supporter.inquiry->startSession(application::testing::configuration(logs), owner, [&started] { ++started; },
                                      [&startError](hx::ErrorID error) { startError = error; });
    });
    EXPECT_TRUE(waitFor([&] { return on([&] { return started > 0 || startError != hx::NoError; }); }));
    EXPECT_EQ(on([&] { return startError; }), hx::NoError);
    return sessionOf(supporter);
  }
  // The customer's copy of the session once his inquiry names it.
  SmartPtr<Session> customersCopy()
  {
    EXPECT_TRUE(waitFor([&] { return on([&] { return !customer.inquiry->assignedSession().empty(); }); }));
    return sessionOf(customer);
  }
  // The session of the program's inquiry, held until the end; null if
  // none was found.
  SmartPtr<Session> sessionOf(Program& program)
  {
    SmartPtr<Session> result;
    bool answered = false;
    onOwner([&] {
      program.facade->findSessionByInquiry(
          program.inquiry,
          [&](const SmartPtr<Session>& found) {
            result = found;
            answered = true;
          },
          [&](hx::ErrorID) { answered = true; });
    });
    EXPECT_TRUE(waitFor([&] { return on([&] { return answered; }); }));
    if (on([&] { return bool(result); })) keepHeld(SmartPtr<DomainObject>(result.get()));
    return on([&] { return result; });
  }
  // The service's store: each key with its fields.
  std::map<std::string, std::map<std::string, std::string>> stored()
  {
    std::map<std::string, std::map<std::string, std::string>> entries;
    const boost::json::value dump = boost::json::parse(service->command(R"({"cmd":"kvs.dump"})"));
    for (const auto& item : dump.at("entries").as_array()) {
      auto& fields = entries[std::string(item.at("key").as_string())];
      for (const auto& field : item.at("fields").as_array())
        fields[std::string(field.as_array()[0].as_string())] = std::string(field.as_array()[1].as_string());
    }
    return entries;
  }
  // Whether any field of the chat's two stored objects holds the text.
  static bool chatHolds(const std::map<std::string, std::map<std::string, std::string>>& store,
                        const std::string& chat, const std::string& text)
  {
    const std::string name = Identity(chat).name();
    for (const std::string& key : {"ChatRecordOnServer~" + name, "CurrentPosting~" + name}) {
      const auto entry = store.find(key);
      if (entry == store.end()) continue;
      for (const auto& field : entry->second)
        if (field.second.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The stored keys a session's end removes, and those of the inquiry's own
  // chats, which stay.
  struct SessionParts {
    std::vector<std::string> gone;
    std::vector<std::string> kept;
    std::string history;
  };
  SessionParts partsOf(const SmartPtr<Session>& session)
  {
    return on([&] {
      SessionParts parts;
      const auto* impl = dynamic_cast<SessionImpl*>(session.get());
      const std::string chat = Identity(session->sessionChatIdentity()).name();
      parts.gone = {session->getAddr(), "ChatRecordOnServer~" + chat, "CurrentPosting~" + chat,
                    std::string(session->sessionNameIdentity())};
      if (impl && impl->taxameter()) parts.gone.push_back(impl->taxameter()->getAddr());
      for (const std::string& kept : {supporter.inquiry->historyIdentity(), supporter.inquiry->notesIdentity()}) {
        parts.kept.push_back("ChatRecordOnServer~" + Identity(kept).name());
        parts.kept.push_back("CurrentPosting~" + Identity(kept).name());
      }
      parts.history = supporter.inquiry->historyIdentity();
      return parts;
    });
  }
  // The request claimed, its session open in the customer's copy and all
  // of the session's parts stored.
  void openCase(std::string& identity, SessionParts& parts)
  {
    identity = request();
    ASSERT_FALSE(identity.empty());
    ASSERT_TRUE(waitFor([&] {
      return on([&] {
        const auto entry = participant(customer.inquiry, customer.user);
        return entry && entry->isAvailable();
      });
    }));
    session = claimAndOpen(identity);
    ASSERT_TRUE(session);
    copy = customersCopy();
    ASSERT_TRUE(copy);
    ASSERT_TRUE(waitFor([&] { return on([&] { return copy->isOpen(); }); }));
    parts = partsOf(session);
    ASSERT_EQ(parts.gone.size(), 5u);
    const auto store = stored();
    for (const auto& key : parts.gone) ASSERT_TRUE(store.count(key)) << key;
  }
  // The end of a close: the session closed and erased with its parts, the
  // inquiry's chats kept and the closing message in its history, the
  // inquiry closed with the session's end time, the customer's copy closed.
  void expectClosedAndErased(const std::string& identity, const SessionParts& parts)
  {
    EXPECT_TRUE(waitFor([&] {
      const auto store = stored();
      return std::none_of(parts.gone.begin(), parts.gone.end(),
                          [&](const std::string& key) { return store.count(key) > 0; });
    })) << "the session's parts stay stored";
    EXPECT_TRUE(waitFor([&] {
      return on([&] { return !supporter.inquiry->isOpen() && !customer.inquiry->isOpen(); });
    })) << "the inquiry stays open";
    EXPECT_TRUE(on([&] { return dynamic_cast<SessionImpl*>(session.get())->is(SESSION_CLOSED); }));
    EXPECT_TRUE(waitFor([&] { return on([&] { return !copy->isOpen(); }); })) << "the customer's copy stays open";
    const auto store = stored();
    for (const auto& key : parts.kept) EXPECT_TRUE(store.count(key)) << key;
    // The posting reaches the store on its own, after the close began.
    EXPECT_TRUE(waitFor([&] { return chatHolds(stored(), parts.history, "Der Supportfall wurde geschlossen."); }));
    ASSERT_TRUE(store.count(identity));
    const auto& fields = store.at(identity);
    EXPECT_FALSE(fields.count("AssignedRemoteAccess"));
    EXPECT_TRUE(fields.count("cEndTimeOfLastAssignedSession"));
    EXPECT_TRUE(on([&] { return supporter.inquiry->assignedSession().empty(); }));
  }
  void keepHeld(const SmartPtr<DomainObject>& object)
  {
    onOwner([&] { held.push_back(object); });
  }

  // The customer's read model of his inquiry, once made.
  void customersModel()
  {
    hx::ErrorID failed = hx::NoError;
    onOwner([&] {
      customer.facade->createInquiryRdModelProjection(
          customer.inquiry, [&](const SmartPtr<InquiryRdModelProjection>& made) { model = made; },
          [&failed](hx::ErrorID error) { failed = error; });
    });
    ASSERT_TRUE(waitFor([&] { return on([&] { return bool(model) || failed != hx::NoError; }); }));
    ASSERT_EQ(on([&] { return failed; }), hx::NoError);
  }
  // The summary the customer's program makes of his read model now.
  SmartPtr<InquiryAbstractValue> customersSummary()
  {
    SmartPtr<InquiryAbstractValue> made;
    int calls = 0;
    onOwner([&] {
      InquiryAbstractValue::createFrom(
          [&](const SmartPtr<InquiryAbstractValue>& summary) {
            made = summary;
            ++calls;
          },
          customer.facade.get(), model);
      EXPECT_EQ(calls, 0) << "never inside the call";
    });
    EXPECT_TRUE(waitFor([&] { return on([&] { return calls; }) > 0; }));
    EXPECT_EQ(on([&] { return calls; }), 1);
    return on([&] { return made; });
  }
  // The company's end page, as the supporter's program sets it.
  void companyEndPage(const SplashScreenUrlValue& page)
  {
    const auto account = obtain<CompanyAccount>(supporter, "CompanyAccount~acme", false);
    ASSERT_TRUE(account);
    keepHeld(SmartPtr<DomainObject>(account.get()));
    onOwner([&] { account->guestFinishSplashScreen(page); });
  }
  // The case opened by a supporter of that role, with the company's end
  // page set before, and the customer's read model bound to the supporter.
  void openCaseForTheCustomer(std::int32_t role, const SplashScreenUrlValue& page, std::string& identity,
                              SessionParts& parts)
  {
    describeSupporter(role);
    companyEndPage(page);
    if (HasFatalFailure()) return;
    openCase(identity, parts);
    if (HasFatalFailure()) return;
    customersModel();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] { return on([&] { return bool(model->lastAssignedSupporter()); }); }));
  }
  // The supporter's own record with his contact data and role, published.
  void describeSupporter(std::int32_t role)
  {
    onOwner([&] {
      auto* own = dynamic_cast<Supporter*>(supporter.user.get());
      boost::json::value record = boost::json::parse(own->asJsonString());
      boost::json::array& fields = record.as_array().at(0).as_array();
      fields.at(0).as_array().at(1) = "Anna Support";
      fields.at(3) = "anna@acme.example";
      fields.at(4) = "+49 30 99";
      fields.at(7) = role;
      EXPECT_TRUE(own->fromJsonString(boost::json::serialize(record), "1.4"));
      own->notifyChange();
    });
  }

  Program customer, supporter, second;
  std::string logs;
  SmartPtr<Inquiries> companyList;
  SmartPtr<InquiryRdModelProjection> model;
  // The supporter's session and the customer's copy of it.
  SmartPtr<Session> session, copy;
  std::vector<SmartPtr<DomainObject>> held;
};

TEST_F(SupportCaseEndToEnd, ARequestByCompanyIdIsListedAttendedClaimedOpenedAndJoinedByASecondCustomer)
{
  norvale::testing::LogCapture log;
  const std::string identity = request();
  ASSERT_FALSE(identity.empty());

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
  customersModel();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(on([&] { return model->isUnclaimed(); }));

  // The supporter claims it and opens the session.
  session = claimAndOpen(identity);
  ASSERT_TRUE(session);
  EXPECT_TRUE(waitFor([&] { return on([&] { return model->isAssigned(); }); }));
  // The customer's copy of the session, open.
  copy = customersCopy();
  ASSERT_TRUE(copy);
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

TEST_F(SupportCaseEndToEnd, TheSupporterClosingTheCaseEndsAndErasesTheSessionAndClosesTheInquiry)
{
  std::string identity;
  SessionParts parts;
  openCase(identity, parts);
  if (HasFatalFailure()) return;
  onOwner([&] { companyList->closeInquiry(InquiryIdentity(identity), supporter.user); });
  expectClosedAndErased(identity, parts);
}

TEST_F(SupportCaseEndToEnd, TheCustomerClosingHisOwnCaseThroughTheCompanyListEndsItAsAParticipant)
{
  std::string identity;
  SessionParts parts;
  openCase(identity, parts);
  if (HasFatalFailure()) return;
  // His program's own copy of the company list, and his close passes the
  // session's caller check as a participant's, not as the owner's.
  const SmartPtr<Inquiries> list = obtain<Inquiries>(customer, "Inquiries~acme", false);
  ASSERT_TRUE(list);
  keepHeld(SmartPtr<DomainObject>(list.get()));
  norvale::testing::LogCapture log;
  onOwner([&] { list->closeInquiry(InquiryIdentity(identity), customer.user); });
  expectClosedAndErased(identity, parts);
  EXPECT_TRUE(log.linesWith("was refused").empty());
}

TEST_F(SupportCaseEndToEnd, TheCustomersSummaryOfAnOpenSessionCarriesItsEndPageAndSupportTime)
{
  std::string identity;
  SessionParts parts;
  openCaseForTheCustomer(::service::localAdmin,
                         SplashScreenUrlValue(Url("https://acme.example/ende", "", "", ""), hx::Point(640, 480), 7),
                         identity, parts);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitFor([&] { return on([&] { return model->hasAssignedSession(); }); }));
  // The meter as its owner publishes it.
  onOwner([&] {
    auto* impl = dynamic_cast<SessionImpl*>(session.get());
    ASSERT_TRUE(impl && impl->taxameter());
    impl->taxameter()->stop();
    impl->taxameter()->setElapsedSeconds(500.0);
  });
  ASSERT_TRUE(waitFor([&] {
    const SmartPtr<InquiryAbstractValue> summary = customersSummary();
    return summary && summary->elapsedSeconds == 500u;
  })) << "the published meter's seconds";
  const SmartPtr<InquiryAbstractValue> summary = customersSummary();
  ASSERT_TRUE(summary);
  const SplashScreenUrlValue page = on([&] { return dynamic_cast<SessionImpl*>(copy.get())->guestEndSplashScreenUrl(); });
  EXPECT_EQ(page.url().getServer(), "acme.example") << "the session's page comes from the company";
  EXPECT_TRUE(summary->guestEndSplashScreenUrl.equals(page)) << summary->guestEndSplashScreenUrl.url().toString();
  EXPECT_TRUE(summary->hasSupporter);
  EXPECT_EQ(summary->supporterName, "Anna Support");
  EXPECT_EQ(summary->supporterAvatarId, std::string(cCompanyId) + "#anna@acme.example");
  EXPECT_TRUE(summary->hasCompany);
  EXPECT_EQ(summary->companyAccountName, cCompanyId);
}

TEST_F(SupportCaseEndToEnd, TheCustomersSummaryMadeWhenTheSupporterClosedTheCaseNamesHim)
{
  const SplashScreenUrlValue companyPage(Url("https://acme.example/danke", "", "", ""), hx::Point(800, 600), 3);
  std::string identity;
  SessionParts parts;
  openCaseForTheCustomer(::service::supporter, companyPage, identity, parts);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitFor([&] { return on([&] { return model->isAssigned(); }); }));

  onOwner([&] { companyList->closeInquiry(InquiryIdentity(identity), supporter.user); });
  ASSERT_TRUE(waitFor([&] { return on([&] { return model->isFinished(); }); })) << "the case never read finished";
  // As the remote access state sees it at the end: the assignment and the
  // session are gone from the inquiry.
  EXPECT_FALSE(on([&] { return model->hasAssignedSupporter(); }));
  const SmartPtr<InquiryAbstractValue> summary = customersSummary();
  ASSERT_TRUE(summary);
  EXPECT_TRUE(summary->hasSupporter);
  EXPECT_EQ(summary->supporterName, "Anna Support");
  EXPECT_EQ(summary->supporterEmail, "anna@acme.example");
  EXPECT_EQ(summary->supporterTelefon, "+49 30 99");
  EXPECT_EQ(summary->supporterAvatarId, "anna@acme.example");
  EXPECT_TRUE(summary->guestEndSplashScreenUrl.equals(companyPage)) << summary->guestEndSplashScreenUrl.url().toString();
  EXPECT_EQ(summary->elapsedSeconds, 0u);
  EXPECT_TRUE(summary->hasCompany);
  EXPECT_EQ(summary->companyAccountName, cCompanyId);
  expectClosedAndErased(identity, parts);
}

}  // namespace
