// "close" between the customer's and the supporter's program through the
// local service program: the customer's copy calls it, the owner's session
// runs its end, leaves its inquiry and has itself destroyed, and only then
// does the customer hear the answer. The destruction is a double of the
// facade's compound factories that answers when the test says, or, for a
// session the session factory made, the facade's own. The same programs
// also walk the facade's chained look-up from a session name to the
// session the other program published.
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountName.h"
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/product/ProductVersion.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/session/ChatRecordOnServer.h"
#include "domainmodel/session/CurrentPosting.h"
#include "domainmodel/session/SessionName.h"
#include "startup/VersionInfo.h"
#include "support/ConfigurationWorld.h"
#include "support/ServicePrograms.h"
#include "support/SessionEndWorld.h"
#include "support/UserKinds.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using application::testing::PostingsChat;
using application::testing::RecorderDouble;
using application::testing::SupporterKind;
using namespace application::dm;
using sl::testing::waitFor;

using Program = application::testing::ServiceProgram;

class SessionCloseEndToEnd : public application::testing::ServicePrograms {
protected:
  void SetUp() override
  {
    EndpointFixture::SetUp();
    application::testing::ConfigurationWorld::useApplicationNames();
    RecorderDouble::stops = true;
    logs = application::testing::scratchFolder("e2e-session-close");
    onOwner([this] {
      for (Program* program : {&customer, &supporter}) {
        make(*program);
        program->facade->serverDO_Repo()->creator().registerType<SessionName>();
      }
      network->setConnected(true);
    });
    for (Program* program : {&customer, &supporter})
      ASSERT_TRUE(waitFor([&] { return on([&] { return program->stack.rpc->isConnected(); }); }));
    onOwner([this] {
      customer.user = SmartPtr<User>(customer.facade->createDistributed<LoggedOnUser>(ComputerIdentity("pc-c")).get());
      supporter.user = SmartPtr<User>(supporter.facade->createDistributed<SupporterKind>(ComputerIdentity("pc-s")).get());
      application::service::DO_Repository::CompoundFactories factories;
      factories.destroySessionByIdentity = [this](const SessionIdentity& identity,
                                                  const application::service::DO_Repository::Done& done,
                                                  const application::service::DO_Repository::Failure&) {
        destroyed.push_back(identity);
        pendingDestruction = done;
      };
      supporter.facade->setCompoundFactories(factories);
    });
  }
  void TearDown() override
  {
    onOwner([this] {
      for (DomainObject* object : {static_cast<DomainObject*>(copy.get()), static_cast<DomainObject*>(session.get()),
                                   static_cast<DomainObject*>(meter.get())})
        if (object) object->onShutdownBegin();
      for (auto it = held.rbegin(); it != held.rend(); ++it)
        if (*it) (*it)->onShutdownBegin();
      held.clear();
      copy.reset();
      session.reset();
      meter.reset();
      chats = {};
      pendingDestruction.clear();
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
    distributed.creator().registerType<SupporterKind>();
    application::service::LocalDO_Repository& local = *program.facade->localRepo();
    local.creator().registerType<AccessControlService>();
    local.creator().registerType<RecorderDouble>();
    local.creator().registerType<TaskList>();
  }
  // The inquiry attended by the customer, with its session linked as the
  // factory leaves it, and the customer's copy of the session.
  void openSession()
  {
    ServicePrograms::openInquiry(supporter, customer, "Inquiry~e2e-close");
    if (::testing::Test::HasFatalFailure()) return;
    onOwner([&] { customer.inquiry->attendVeryFirstTime(customer.user, Inquiry::Done(), [](hx::ErrorID) {}); });
    ASSERT_TRUE(waitFor([&] { return on([&] { return supporter.inquiry->clientsWithinInquiry().size() == 1; }); }));
    onOwner([&] {
      const SmartPtr<Supporter> owner(dynamic_cast<Supporter*>(supporter.user.get()));
      supporter.inquiry->overtakeInquiryBySupporter(owner);
      meter = supporter.facade->createDistributed<Taxameter>();
      const SmartPtr<LogEventToChatService> poster(new LogEventToChatService);
      chats = {SmartPtr<Chat>(new PostingsChat("inquiry", postings)), SmartPtr<Chat>(new PostingsChat("session", postings))};
      poster->set(chats);
      const auto helper = SessionCreationHelper::create(
          owner, meter, poster, supporter.inquiry, application::testing::configurationOf({}, logs), SmartPtr<Chat>(),
          SessionNameIdentity("SessionName~24681357"), "lock", SplashScreenUrlValue(), DateTime());
      session = supporter.facade->createDistributed<SessionImpl>(helper, chats);
      if (session) supporter.inquiry->assignSession(SmartPtr<Session>(session.get()));
    });
    ASSERT_TRUE(on([&] { return bool(session) && session->isOpen(); }));
    lookUpCopy();
  }
  // The customer's copy of the owner's session.
  void lookUpCopy()
  {
    bool looked = false;
    onOwner([&] {
      customer.facade->distributedDO_Repo()->findAs<SessionImpl>(
          session->getAddr(),
          [this, &looked](const SmartPtr<SessionImpl>& found) {
            copy = found;
            looked = true;
          },
          [&looked](hx::ErrorID) { looked = true; });
    });
    ASSERT_TRUE(waitFor([&] { return on([&] { return looked; }); }));
    ASSERT_TRUE(on([&] { return bool(copy); }));
  }

  // The same inquiry, but its session made whole by the session factory
  // as the supporter starts it: its chats, its company's account and its
  // name are the factory's, so the facade's own destruction can take it
  // apart.
  void openFactorySession()
  {
    ServicePrograms::openInquiry(supporter, customer, "Inquiry~e2e-made");
    if (::testing::Test::HasFatalFailure()) return;
    const SmartPtr<SupporterKind> owner(dynamic_cast<SupporterKind*>(supporter.user.get()));
    ASSERT_TRUE(on([&] { return bool(owner); }));
    onOwner([&] {
      application::service::DomainObjectCreator& server = supporter.facade->serverDO_Repo()->creator();
      server.registerType<ChatRecordOnServer>();
      server.registerType<CurrentPosting>();
      server.registerType<CompanyAccount>();
      server.registerType<CompanyAccountName>();
      application::service::LocalDO_Repository& local = *supporter.facade->localRepo();
      local.creator().registerType<ChatImpl>();
      local.creator().registerType<LogEventToChatService>();
      local.creator().registerType<ProductVersion>();
      tirem::VersionInfo version;
      version.initMin("9.2.0.0");
      local.add(SmartPtr<DomainObject>(supporter.facade->createLocalSingleton<ProductVersion>(version).get()));
      owner->companyAccountNameIdentity(CompanyAccountNameIdentity("0123456789"));
    });
    const SmartPtr<CompanyAccount> account = obtain<CompanyAccount>(supporter, "CompanyAccount~acme", true);
    const SmartPtr<CompanyAccountName> name =
        obtain<CompanyAccountName>(supporter, "CompanyAccountName~0123456789", true);
    ASSERT_TRUE(account && name);
    onOwner([&] {
      account->set(CompanyAccountNameIdentity("0123456789"));
      name->set(CompanyAccountIdentity("acme"));
      held = {SmartPtr<DomainObject>(account.get()), SmartPtr<DomainObject>(name.get())};
    });
    for (const bool history : {true, false}) {
      application::testing::Answer chat;
      onOwner([&] { supporter.facade->createChat(chat.onObject(), chat.onError()); });
      ASSERT_TRUE(waitFor([&] { return on([&] { return chat.calls; }) > 0; }));
      ASSERT_FALSE(on([&] { return chat.failed; })) << on([&] { return chat.error; });
      onOwner([&] {
        const SmartPtr<Chat> made = chat.as<Chat>();
        held.push_back(chat.object);
        if (history)
          supporter.inquiry->historyIdentity(made);
        else
          supporter.inquiry->notesIdentity(made);
      });
    }
    onOwner([&] { customer.inquiry->attendVeryFirstTime(customer.user, Inquiry::Done(), [](hx::ErrorID) {}); });
    ASSERT_TRUE(waitFor([&] { return on([&] { return supporter.inquiry->clientsWithinInquiry().size() == 1; }); }));
    application::testing::Answer started;
    onOwner([&] {
      supporter.inquiry->overtakeInquiryBySupporter(SmartPtr<Supporter>(owner.get()));
      supporter.inquiry->startSession(
          application::testing::configurationOf({}, logs), SmartPtr<Supporter>(owner.get()),
          [&started] { started.onObject()(SmartPtr<DomainObject>()); }, started.onError());
    });
    ASSERT_TRUE(waitFor([&] { return on([&] { return started.calls; }) > 0; }));
    ASSERT_FALSE(on([&] { return started.failed; })) << on([&] { return started.error; });
    onOwner([&] {
      supporter.facade->distributedDO_Repo()->findAs<SessionImpl>(
          std::string(supporter.inquiry->assignedSession()),
          [this](const SmartPtr<SessionImpl>& found) { session = found; }, [](hx::ErrorID) {});
    });
    ASSERT_TRUE(waitFor([&] { return on([&] { return bool(session) && session->isOpen(); }); }));
    lookUpCopy();
  }
  // The keys the service stores.
  std::vector<std::string> storedKeys()
  {
    std::vector<std::string> keys;
    const boost::json::value dump = boost::json::parse(service->command(R"({"cmd":"kvs.dump"})"));
    for (const auto& entry : dump.at("entries").as_array()) keys.emplace_back(entry.at("key").as_string());
    return keys;
  }
  bool isStored(const std::string& key)
  {
    const std::vector<std::string> keys = storedKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  }

  Program customer, supporter;
  std::vector<SmartPtr<DomainObject>> held;
  std::string logs;
  SmartPtr<SessionImpl> session, copy;
  SmartPtr<Taxameter> meter;
  SessionImpl::ChatPair chats;
  std::vector<std::string> postings;
  std::vector<SessionIdentity> destroyed;
  application::service::DO_Repository::Done pendingDestruction;
};

TEST_F(SessionCloseEndToEnd, TheCustomersCloseIsAnsweredOnlyOnceTheOwnersSessionLeftItsInquiryAndWasDestroyed)
{
  ASSERT_NO_FATAL_FAILURE(openSession());
  const SessionIdentity address = on([&] { return SessionIdentity(session->getAddr()); });
  ASSERT_EQ(on([&] { return supporter.inquiry->assignedSession(); }), address);
  std::vector<std::string> answers;
  onOwner([&] {
    copy->invoke("close", &SessionImpl::close, boost::function<void()>([&answers] { answers.push_back("ok"); }),
                 [&answers](hx::ErrorID e) { answers.push_back(hx::toString(e)); });
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return destroyed.size(); }) == 1; }))
      << on([&] { return answers.empty() ? std::string("no answer") : answers.front(); });
  EXPECT_EQ(on([&] { return destroyed.front(); }), address);
  EXPECT_EQ(on([&] { return session->state(); }), SESSION_CLOSED);
  EXPECT_EQ(on([&] { return std::string(supporter.inquiry->assignedSession()); }), "");
  // The copy sees the closed owner, but the answer waits for the destruction.
  EXPECT_TRUE(waitFor([&] { return on([&] { return copy->state(); }) == SESSION_CLOSED; }));
  EXPECT_TRUE(on([&] { return answers.empty(); }));
  onOwner([&] { pendingDestruction(); });
  ASSERT_TRUE(waitFor([&] { return on([&] { return answers.size(); }) > 0; }));
  EXPECT_EQ(on([&] { return answers; }), std::vector<std::string>{"ok"});
}

TEST_F(SessionCloseEndToEnd, AFactoryMadeSessionIsTakenApartByTheFacadesOwnDestructionBeforeTheCloseIsAnswered)
{
  onOwner([&] { supporter.facade->setCompoundFactories(application::service::DO_Repository::CompoundFactories()); });
  ASSERT_NO_FATAL_FAILURE(openFactorySession());
  const std::string address = on([&] { return session->getAddr(); });
  const std::string name = on([&] { return std::string(session->sessionNameIdentity()); });
  // A chat is stored as its record of postings.
  const auto rowsOf = [](const std::string& chat) { return std::string("ChatRecordOnServer~") + Identity(chat).name(); };
  const std::string sessionChat = rowsOf(on([&] { return std::string(session->sessionChatIdentity()); }));
  const std::string history = rowsOf(on([&] { return supporter.inquiry->historyIdentity(); }));
  const std::string notes = rowsOf(on([&] { return supporter.inquiry->notesIdentity(); }));
  for (const std::string& key : {address, name, sessionChat, history, notes}) ASSERT_TRUE(isStored(key)) << key;
  std::vector<std::string> answers;
  onOwner([&] {
    copy->invoke("close", &SessionImpl::close, boost::function<void()>([&answers] { answers.push_back("ok"); }),
                 [&answers](hx::ErrorID e) { answers.push_back(hx::toString(e)); });
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return answers.size(); }) > 0; }));
  EXPECT_EQ(on([&] { return answers; }), std::vector<std::string>{"ok"});
  EXPECT_TRUE(on([&] { return destroyed.empty(); })) << "no double ran";
  EXPECT_EQ(on([&] { return session->state(); }), SESSION_CLOSED);
  EXPECT_EQ(on([&] { return std::string(supporter.inquiry->assignedSession()); }), "");
  // The session's name and chat went with it; the inquiry keeps its own.
  EXPECT_FALSE(isStored(name));
  EXPECT_FALSE(isStored(sessionChat));
  EXPECT_TRUE(isStored(history));
  EXPECT_TRUE(isStored(notes));
  EXPECT_FALSE(isStored(address)) << "the published session was removed";
}


// The facade's chained look-up of the customer's program, from a session
// name on the server through its inquiry to the session the supporter's
// program published.
class SessionLookupEndToEnd : public SessionCloseEndToEnd {
protected:
  struct Found {
    int successes = 0;
    int errors = 0;
    std::string session;
    hx::ErrorID error = hx::NoError;
  };
  void seedName(const std::string& name, const std::string& inquiry)
  {
    ASSERT_TRUE(command(R"({"cmd":"kvs.seed","key":")" + name + R"(","fields":[["$type","SessionName"],)"
                        R"(["$version","1.0"],["Inquiry",")" + inquiry + R"("]]})"));
  }
  // Starts the customer's look-up of that name; `found` fills as it answers.
  void lookUp(const std::string& name, Found& found)
  {
    onOwner([&] {
      customer.facade->findSessionBySessionNameIdentity(
          SessionNameIdentity(name),
          [&found](const SmartPtr<Session>& session) {
            ++found.successes;
            found.session = session ? session->getAddr() : "<empty>";
          },
          [&found](hx::ErrorID error) {
            ++found.errors;
            found.error = error;
          });
    });
  }
  bool answered(const Found& found)
  {
    return waitFor([&] { return on([&] { return found.successes + found.errors; }) > 0; });
  }
};

TEST_F(SessionLookupEndToEnd, TheNameLeadsThroughItsInquiryToTheSessionTheOtherProgramPublished)
{
  ASSERT_NO_FATAL_FAILURE(seedName("SessionName~24681357", "Inquiry~e2e-close"));
  ASSERT_NO_FATAL_FAILURE(openSession());
  Found found;
  lookUp("SessionName~24681357", found);
  ASSERT_TRUE(answered(found));
  EXPECT_EQ(on([&] { return found.errors; }), 0) << on([&] { return found.error; });
  EXPECT_EQ(on([&] { return found.successes; }), 1);
  EXPECT_EQ(on([&] { return found.session; }), on([&] { return session->getAddr(); }));
}

TEST_F(SessionLookupEndToEnd, ANameWhoseInquiryIsGoneEndsInTheInquiryFindsError)
{
  ASSERT_NO_FATAL_FAILURE(seedName("SessionName~13572468", "Inquiry~e2e-gone"));
  ASSERT_NO_FATAL_FAILURE(openSession());
  // What the inquiry's own find answers, for comparison.
  application::testing::Answer direct;
  onOwner([&] { customer.facade->findOnServer(Identity("Inquiry~e2e-gone"), direct.onObject(), direct.onError()); });
  ASSERT_TRUE(waitFor([&] { return on([&] { return direct.calls; }) > 0; }));
  ASSERT_TRUE(on([&] { return direct.failed; }));
  Found found;
  lookUp("SessionName~13572468", found);
  ASSERT_TRUE(answered(found));
  EXPECT_EQ(on([&] { return found.successes; }), 0);
  EXPECT_EQ(on([&] { return found.errors; }), 1);
  EXPECT_EQ(on([&] { return found.error; }), on([&] { return direct.error; }));
}

}  // namespace
