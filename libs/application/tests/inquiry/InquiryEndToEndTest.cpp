// An inquiry between a customer's and a supporter's program through the
// local service program: each stack with its repository facade and its
// user, the supporter's assignment and the customer's attendance written
// as expiring keys, which vanish for the other program when the writer's
// connection is cut; the session password, which no log line of the run
// shows; the end of a session the supporter's program owns, asked for by
// the customer's program and answered by the owner's "close" over the
// service's routing; and the company's archive, read once and
// unsubscribed, while its inquiry list stays subscribed and follows the
// other program.
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/session/ChatRecordOnServer.h"
#include "domainmodel/session/CurrentPosting.h"
#include "domainmodel/log/LogEventService.h"
#include "service/DO_Repository.h"
#include "support/ConfigurationWorld.h"
#include "support/SessionLinkDoubles.h"
#include "log/FullLogSecure.h"
#include "support/LogCapture.h"
#include "support/ServicePrograms.h"
#include "support/StoreClient.h"
#include "support/UserKinds.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using application::service::DO_Repository;
using application::testing::Answer;
using namespace application::dm;
using sl::testing::waitFor;

// A program of the test: beyond the common parts, its read model, the
// company's lists, and on the supporter's side the session factories.
struct InquiryProgram : application::testing::ServiceProgram {
  SmartPtr<InquiryRdModelProjection> model;
  SmartPtr<InquiriesArchive> archive;
  SmartPtr<Inquiries> list;
  std::unique_ptr<application::testing::FactoriesDouble> factories;

  void reset()
  {
    if (model) model->onShutdownBegin();
    model.reset();
    for (DomainObject* object : {static_cast<DomainObject*>(archive.get()), static_cast<DomainObject*>(list.get())})
      if (object) object->onShutdownBegin();
    if (factories)
      for (const auto& session : factories->sessions) session->onShutdownBegin();
    if (factories) factories->sessions.clear();
    archive.reset();
    list.reset();
    ServiceProgram::reset();
    factories.reset();
  }
};

class InquiryEndToEnd : public application::testing::ServicePrograms {
protected:
  void SetUp() override
  {
    EndpointFixture::SetUp();
    application::testing::ConfigurationWorld::useApplicationNames();
    onOwner([this] {
      for (InquiryProgram* program : {&customer, &supporter}) make(*program);
      network->setConnected(true);
    });
    for (InquiryProgram* program : {&customer, &supporter})
      ASSERT_TRUE(waitFor([&] { return on([&] { return program->stack.rpc->isConnected(); }); }));
    onOwner([this] {
      customer.user = SmartPtr<User>(
          customer.facade->createDistributed<application::testing::LoggedOnUserKind>(ComputerIdentity("pc1")).get());
      supporter.user = SmartPtr<User>(
          supporter.facade->createDistributed<application::testing::SupporterKind>(ComputerIdentity("pc2")).get());
    });
    ASSERT_TRUE(on([&] { return bool(customer.user) && bool(supporter.user); }));
  }
  void TearDown() override
  {
    onOwner([this] {
      for (InquiryProgram* program : {&customer, &supporter}) program->reset();
    });
    EndpointFixture::TearDown();
  }
  void make(InquiryProgram& program)
  {
    program.make(network, rpcUrl());
    DO_Repository& facade = *program.facade;
    facade.serverDO_Repo()->creator().registerType<ChatRecordOnServer>();
    facade.serverDO_Repo()->creator().registerType<CurrentPosting>();
    facade.serverDO_Repo()->creator().registerType<InquiriesArchive>();
    InquiriesImpl::registerTypes(facade.serverDO_Repo()->creator());
    facade.localRepo()->creator().registerType<ChatImpl>();
    facade.localRepo()->creator().registerType<InquiryRdModelProjectionActive>();
    facade.localRepo()->creator().registerType<LogEventToChatService>();
    facade.distributedDO_Repo()->creator().registerType<application::testing::LoggedOnUserKind>();
    facade.distributedDO_Repo()->creator().registerType<application::testing::SupporterKind>();
    facade.distributedDO_Repo()->creator().registerType<application::testing::SessionDouble>();
    // No computer record here: a client's attendance reports the missing
    // computer after its keys were written.
    if (&program == &supporter) program.factories = std::make_unique<application::testing::FactoriesDouble>(facade);
  }
  // The inquiry, created by the customer and found by the supporter.
  void openInquiry() { ServicePrograms::openInquiry(customer, supporter, "Inquiry~e2e"); }
  // A server-stored object found through the program's facade.
  template <class T>
  SmartPtr<T> find(InquiryProgram& program, const std::string& identity)
  {
    Answer answer;
    onOwner([&] { program.facade->findOnServer(Identity(identity), answer.onObject(), answer.onError()); });
    EXPECT_TRUE(waitFor([&] { return on([&] { return answer.calls; }) > 0; })) << identity;
    EXPECT_FALSE(on([&] { return answer.failed; })) << identity << ": " << on([&] { return answer.error; });
    return on([&] { return answer.as<T>(); });
  }

  InquiryProgram customer, supporter;
};

TEST_F(InquiryEndToEnd, TheAssignmentIsLostWhenTheSupportersConnectionIsCut)
{
  openInquiry();
  onOwner([&] {
    supporter.inquiry->overtakeInquiryBySupporter(SmartPtr<Supporter>(dynamic_cast<Supporter*>(supporter.user.get())));
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return customer.inquiry->isAssigned(); }); }));
  EXPECT_FALSE(on([&] { return customer.inquiry->lostAssignedSupporter(); }));
  EXPECT_TRUE(on([&] { return customer.inquiry->isReservedFor(supporter.user->userIdentity()); }));

  ASSERT_TRUE(cut(supporter));
  ASSERT_TRUE(waitFor([&] { return on([&] { return !customer.inquiry->isAssigned(); }); }));
  EXPECT_TRUE(on([&] { return customer.inquiry->isReserved(); }));
  EXPECT_TRUE(on([&] { return customer.inquiry->lostAssignedSupporter(); }));
  EXPECT_TRUE(on([&] { return customer.inquiry->hasLastAssignedSupporter(); }));
}

TEST_F(InquiryEndToEnd, AvailabilityFollowsACutOfTheCustomersConnection)
{
  openInquiry();
  hx::ErrorID reported = hx::NoError;
  onOwner([&] {
    customer.inquiry->attendVeryFirstTime(customer.user, Inquiry::Done(),
                                          [&reported](hx::ErrorID error) { reported = error; });
  });
  ASSERT_TRUE(waitFor([&] {
    return on([&] { return supporter.inquiry->getClients().size() == 1 && supporter.inquiry->getClients()[0]->isAvailable(); });
  }));
  // The customer's computer has no record in the store: the look-up of its
  // list reports that after the keys were written, so its answer may come
  // after the supporter has already seen the keys.
  EXPECT_TRUE(waitFor([&] { return on([&] { return reported != hx::NoError; }); }));
  EXPECT_EQ(on([&] { return reported; }), hx::hx_DoesNotExists);
  EXPECT_EQ(on([&] { return std::string(supporter.inquiry->assignedClient()); }),
            on([&] { return std::string(customer.user->userIdentity()); }));

  ASSERT_TRUE(cut(customer));
  ASSERT_TRUE(waitFor([&] { return on([&] { return !supporter.inquiry->getClients()[0]->isAvailable(); }); }));
  EXPECT_TRUE(on([&] { return supporter.inquiry->assignedClient().empty(); }));
  EXPECT_EQ(on([&] { return supporter.inquiry->getClients().size(); }), 1u);
}

TEST_F(InquiryEndToEnd, ThePasswordReachesThePeerAndNoLogLine)
{
  norvale::testing::LogCapture log;
  const std::string secret = "Pw-4711-xyz";
  openInquiry();
  onOwner([&] { customer.inquiry->password(secret); });
  onOwner([&] { customer.inquiry->descriptionTitle("again"); });
  ASSERT_TRUE(waitFor([&] { return on([&] { return supporter.inquiry->password(); }) == secret; }));
  EXPECT_EQ(on([&] { return supporter.inquiry->getPersistantValuesExceptIdentities().at("cPswd"); }), secret);
  // A line that shows the store's values is scrubbed.
  HX_LOG_SECURE(hx::LogVerbose) << "values " << "{\"cPswd\":\"" << secret << "\"}";
  ASSERT_TRUE(cut(supporter));
  onOwner([&] { customer.inquiry->writeLastModified(); });
  EXPECT_FALSE(log.lines().empty());
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
}

TEST_F(InquiryEndToEnd, FinishingFromTheCustomerReachesTheOwnersCloseAndEndsAfterItsErase)
{
  struct Row {
    const char* name;
    ReasonOfInquiryCreation reason;
    ExplicitInquiryState after;
  };
  const Row rows[] = {
      {"a support case stays open", ClientCreatedSupportCase, InquiryOpen},
      {"a plain session ends erased", EmptySessionForRemoteAccess_Or_Presentation, InquiryErased},
  };
  openInquiry();
  const std::string customerHome = on([&] { return customer.stack.rpc->home(); });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    onOwner([&] { supporter.inquiry->changeReasonOfCreation(row.reason); });
    int started = 0;
    onOwner([&] {
      supporter.inquiry->startSession(RemoteAccessConfigurationValue::createWithDefaults(),
                                      SmartPtr<Supporter>(dynamic_cast<Supporter*>(supporter.user.get())),
                                      [&started] { ++started; }, [](hx::ErrorID error) { ADD_FAILURE() << error; });
    });
    ASSERT_TRUE(waitFor([&] { return on([&] { return started; }) == 1; }));
    // The factories double keeps it until the end of the case.
    application::testing::SessionDouble* const session = on([&] { return supporter.factories->sessions.back().get(); });
    const std::string address = on([&] { return session->getAddr(); });
    // The customer's copy of the inquiry names the owner's session.
    ASSERT_TRUE(waitFor([&] { return on([&] { return std::string(customer.inquiry->assignedSession()); }) == address; }));
    ASSERT_NE(address.rfind(on([&] { return supporter.stack.rpc->home(); }), 0), std::string::npos) << address;

    // At the customer's success the owner had closed the session, erased
    // it from the inquiry and destroyed it.
    struct AtSuccess {
      int calls = 0;
      std::vector<hx::ErrorID> errors;
      std::vector<std::string> closes, jobs;
      bool ownersLinkGone = false;
    } seen;
    onOwner([&] {
      supporter.factories->jobs.clear();
      customer.inquiry->finishSession(
          [&] {
            ++seen.calls;
            seen.closes = session->closes;
            seen.jobs = supporter.factories->jobs;
            seen.ownersLinkGone =
                supporter.inquiry->assignedSession().empty() && !supporter.inquiry->isTaggedForHavingRemoteAccess();
          },
          [&](hx::ErrorID error) { seen.errors.push_back(error); });
    });
    ASSERT_TRUE(waitFor([&] { return on([&] { return seen.calls + seen.errors.size(); }) > 0; }));
    EXPECT_TRUE(on([&] { return seen.errors; }).empty());
    EXPECT_EQ(on([&] { return seen.calls; }), 1);
    // The call came from the customer's program, through the service.
    EXPECT_EQ(on([&] { return seen.closes; }), std::vector<std::string>{customerHome});
    EXPECT_EQ(on([&] { return seen.jobs; }), std::vector<std::string>{"destroySession " + address});
    EXPECT_TRUE(on([&] { return seen.ownersLinkGone; }));
    EXPECT_FALSE(on([&] { return session->isOpen(); }));
    EXPECT_EQ(on([&] { return supporter.inquiry->explicitState(); }), row.after);
    // The customer's copy follows the store.
    EXPECT_TRUE(waitFor([&] {
      return on([&] {
        return customer.inquiry->assignedSession().empty() && !customer.inquiry->isTaggedForHavingRemoteAccess() &&
               !customer.inquiry->sessionArchive() && customer.inquiry->explicitState() == row.after;
      });
    }));
    EXPECT_TRUE(on([&] { return customer.inquiry->has("cEndTimeOfLastAssignedSession"); }));
  }
}

}  // namespace

TEST_F(InquiryEndToEnd, ASupportersClaimReachesTheCustomersLiveReadModel)
{
  openInquiry();
  // The customer's program links three chats and makes the read model.
  int linked = 0;
  using Link = void (Inquiry::*)(const SmartPtr<Chat>&);
  for (const Link link : std::initializer_list<Link>{&Inquiry::chatIdentity, &Inquiry::historyIdentity,
                                                      &Inquiry::notesIdentity}) {
    Answer answer;
    onOwner([&] { customer.facade->createChat(answer.onObject(), answer.onError()); });
    ASSERT_TRUE(waitFor([&] { return on([&] { return answer.calls; }) > 0; }));
    ASSERT_FALSE(on([&] { return answer.failed; })) << on([&] { return answer.error; });
    onOwner([&] {
      const SmartPtr<Chat> chat = answer.as<Chat>();
      if (chat) ((*customer.inquiry).*link)(chat);
      linked += bool(chat);
    });
  }
  ASSERT_EQ(on([&] { return linked; }), 3);
  hx::ErrorID failed = hx::NoError;
  onOwner([&] {
    customer.facade->createInquiryRdModelProjection(
        customer.inquiry, [&](const SmartPtr<InquiryRdModelProjection>& model) { customer.model = model; },
        [&failed](hx::ErrorID error) { failed = error; });
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return bool(customer.model) || failed != hx::NoError; }); }));
  ASSERT_EQ(on([&] { return failed; }), hx::NoError);
  EXPECT_FALSE(on([&] { return customer.model->hasAssignedSupporter(); }));
  EXPECT_TRUE(on([&] { return customer.model->isUnclaimed(); }));

  onOwner([&] {
    supporter.inquiry->overtakeInquiryBySupporter(SmartPtr<Supporter>(dynamic_cast<Supporter*>(supporter.user.get())));
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return customer.model->isAssigned(); }); }));
  EXPECT_TRUE(on([&] { return customer.model->hasAssignedSupporter(); }));
  EXPECT_EQ(on([&] { return std::string(customer.model->assignedSupporter()->userIdentity()); }),
            on([&] { return std::string(supporter.user->userIdentity()); }));
  EXPECT_EQ(on([&] { return customer.model->accountNameOfReservedSupporter(); }), "support@acme");
}

TEST_F(InquiryEndToEnd, TheArchiveIsUnsubscribedRightAfterItsFindAndTheListStaysSubscribed)
{
  const std::string listKey = "Inquiries~acme";
  const std::string archiveKey = "InquiriesArchive~acme";
  ASSERT_TRUE(command(R"({"cmd":"kvs.seed","key":")" + listKey +
                      R"(","fields":[["$type","Inquiries"],["$version","1.0"]]})"));
  ASSERT_TRUE(command(R"({"cmd":"kvs.seed","key":")" + archiveKey +
                      R"(","fields":[["$type","InquiriesArchive"],["$version","1.0"]]})"));
  ASSERT_TRUE(command(R"({"cmd":"log.clear"})"));

  supporter.list = find<Inquiries>(supporter, listKey);
  ASSERT_TRUE(on([&] { return bool(supporter.list); }));
  supporter.archive = find<InquiriesArchive>(supporter, archiveKey);
  ASSERT_TRUE(on([&] { return bool(supporter.archive); }));
  ASSERT_TRUE(waitFor([&] { return storeCallsFor(archiveKey).size() >= 2; }));
  EXPECT_EQ(storeCallsFor(archiveKey), (std::vector<std::string>{"kvs::subscribe", "kvs::unsubscribe"}));

  // The other program writes an inquiry into the company's list; the
  // supporter's list, still subscribed, follows it.
  openInquiry();
  customer.list = find<Inquiries>(customer, listKey);
  ASSERT_TRUE(on([&] { return bool(customer.list); }));
  onOwner([&] { customer.list->addInquiryPersistant(customer.inquiry); });
  ASSERT_TRUE(waitFor([&] {
    return on([&] {
      const auto listed = supporter.list->inquiryTreatments();
      return listed.size() == 1 && std::string(listed.front()) == "Inquiry~e2e";
    });
  }));
  const std::vector<std::string> listCalls = storeCallsFor(listKey);
  EXPECT_EQ(std::count(listCalls.begin(), listCalls.end(), "kvs::unsubscribe"), 0) << testing::PrintToString(listCalls);
  EXPECT_EQ(std::count(listCalls.begin(), listCalls.end(), "kvs::subscribe"), 2) << testing::PrintToString(listCalls);
  // The archive saw no further call: its find was its only read.
  EXPECT_EQ(storeCallsFor(archiveKey).size(), 2u);
}
