// A supporter's operations that end once the model shows their result:
// the three creations of an inquiry (reasons 4, 5 and 2) wait for the list
// read model, a session start waits for the inquiry or its read model.
// Over the stand-in store with the real inquiry factory and the facade's
// session factories as doubles.
#include "domainmodel/inquiry/CreateAndAddInquiryBySupporterService.h"

#include "support/LogCapture.h"
#include "support/SessionLinkDoubles.h"
#include "support/SupporterServicesWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace application::dm;
using application::testing::CountedCreator;
using application::testing::FactoriesDouble;
using application::testing::SessionDouble;
using Service = CreateAndAddInquiryBySupporterService;

// What one operation reported.
struct OperationOutcome {
  std::vector<SmartPtr<DomainObject>> results;
  std::vector<hx::ErrorID> errors;
  // What the model showed when the success came.
  std::vector<bool> shown;
  boost::function<bool(const SmartPtr<DomainObject>&)> probe;
  Service::Success success()
  {
    return [this](const SmartPtr<DomainObject>& result) {
      results.push_back(result);
      if (probe) shown.push_back(probe(result));
    };
  }
  Service::Failure failure()
  {
    return [this](hx::ErrorID error) { errors.push_back(error); };
  }
};

class InquiryCreationBySupporter : public application::testing::SupporterServicesWorld {
protected:
  InquiryCreationBySupporter()
  {
    owner.facade->distributedDO_Repo()->creator().registerType<SessionDouble>();
  }
  SmartPtr<Service> service(const SmartPtr<Inquiry>& inquiry = SmartPtr<Inquiry>())
  {
    return owner.facade->createLocalSingleton<Service>(me(), inquiry);
  }

  FactoriesDouble factories{*owner.facade};
};

TEST_F(InquiryCreationBySupporter, EachCreationReportsTheListsModelOfTheNewInquiryOnceItIsHeld)
{
  const SmartPtr<InquiriesRdModelProjection> lists = projection();
  struct Row {
    const char* what;
    void (Service::*withConfiguration)(const Service::ConfigurationPtr&, const Service::Success&,
                                      const Service::Failure&);
    ReasonOfInquiryCreation reason;
  };
  const Row rows[] = {{"with remote access", &Service::createAndAddInquiryWithRemoteAccess,
                       EmptySessionForRemoteAccess_Or_Presentation},
                      {"for a remote host's access", &Service::createAndAddInquiryForRH_Access,
                       SessionForRemoteHostAccess},
                      {"a support case", nullptr, SupporterCreatedSupportCase}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SmartPtr<Service> creator = service();
    creator->set(lists);
    OperationOutcome outcome;
    outcome.probe = [&](const SmartPtr<DomainObject>& result) {
      const auto* model = dynamic_cast<InquiryRdModelProjection*>(result.get());
      return model && lists->has(model->identity());
    };
    const Service::ConfigurationPtr configuration = RemoteAccessConfigurationValue::createWithDefaults();
    if (row.withConfiguration)
      ((*creator).*row.withConfiguration)(configuration, outcome.success(), outcome.failure());
    else
      creator->createAndAddInquiry(outcome.success(), outcome.failure());
    creator.reset();
    main.drain();
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_TRUE(outcome.errors.empty());
    EXPECT_EQ(outcome.shown, (std::vector<bool>{true}));
    const auto* model = dynamic_cast<InquiryRdModelProjection*>(outcome.results.front().get());
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->inquiry());
    EXPECT_EQ(model->inquiry()->reasonOfCreation(), row.reason);
    EXPECT_TRUE(listed(model->identity()));
    EXPECT_EQ(CountedCreator::alive, 0);
  }
}

TEST_F(InquiryCreationBySupporter, AnInquiryHeldAlreadyIsReportedDuringTheCreatedStep)
{
  const SmartPtr<InquiriesRdModelProjection> lists = projection();
  const SmartPtr<Inquiry> held = supportCase();
  ASSERT_TRUE(held);
  main.drain();
  ASSERT_TRUE(lists->has(InquiryIdentity(held->getIdentity())));
  const SmartPtr<Service> creator = service();
  creator->set(lists);
  OperationOutcome outcome;
  creator->createAndAddInquiry(outcome.success(), outcome.failure());
  creator->onInquiryCreated(SmartPtr<DomainObject>(held.get()));
  ASSERT_EQ(outcome.results.size(), 1u);
  EXPECT_EQ(outcome.results.front().get(), lists->inquiryModelByIdentity(InquiryIdentity(held->getIdentity())).get());
  EXPECT_TRUE(creator->waitedFor().empty());
  // The creation that was asked for ends unheard.
  main.drain();
  EXPECT_EQ(outcome.results.size(), 1u);
  EXPECT_TRUE(outcome.errors.empty());
}

TEST_F(InquiryCreationBySupporter, WithoutAListReadModelACreationFailsWithInvalidParameterAndStoresNothing)
{
  const std::size_t calls = shared.calls().size();
  const std::string counter = entry("Inquiries~acme")["InquiryIDCounter~Option"];
  OperationOutcome outcome;
  service()->createAndAddInquiry(outcome.success(), outcome.failure());
  main.drain();
  EXPECT_EQ(outcome.errors, (std::vector<hx::ErrorID>{hx::tirem_InvalidParameter}));
  EXPECT_TRUE(outcome.results.empty());
  EXPECT_EQ(shared.calls().size(), calls);
  EXPECT_EQ(entry("Inquiries~acme")["InquiryIDCounter~Option"], counter);
  EXPECT_EQ(CountedCreator::alive, 0);
}

TEST_F(InquiryCreationBySupporter, ASessionStartReportsOnceTheLinkIsWrittenWithOrWithoutAReadModel)
{
  for (const bool withModel : {false, true}) {
    SCOPED_TRACE(withModel ? "with a read model" : "with the inquiry");
    const SmartPtr<Inquiry> inquiry = supportCase();
    ASSERT_TRUE(inquiry);
    SmartPtr<Service> starter = service(inquiry);
    SmartPtr<InquiryRdModelProjection> model;
    if (withModel) {
      owner.facade->createInquiryRdModelProjection(
          inquiry, [&](const SmartPtr<InquiryRdModelProjection>& made) { model = made; },
          [](hx::ErrorID error) { ADD_FAILURE() << error; });
      main.drain();
      ASSERT_TRUE(model);
      starter->set(model);
    }
    OperationOutcome outcome;
    outcome.probe = [&](const SmartPtr<DomainObject>&) {
      return !inquiry->assignedSession().empty() && (!model || model->hasAssignedSession());
    };
    norvale::testing::LogCapture log;
    starter->createSessionForInquiry(Service::ConfigurationPtr(), outcome.success(), outcome.failure());
    starter.reset();
    main.drain();
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_EQ(outcome.results.front().get(),
              withModel ? static_cast<DomainObject*>(model.get()) : static_cast<DomainObject*>(inquiry.get()));
    EXPECT_EQ(outcome.shown, (std::vector<bool>{true}));
    EXPECT_TRUE(outcome.errors.empty());
    // The null configuration reached the inquiry, which handed the
    // defaults on to the session factory.
    EXPECT_EQ(log.linesWith("a session started without a configuration gets the defaults").size(), 1u);
    ASSERT_FALSE(factories.configurations.empty());
    EXPECT_TRUE(factories.configurations.back());
    EXPECT_EQ(CountedCreator::alive, 0);
  }
}

TEST_F(InquiryCreationBySupporter, AnInquiryNamingASessionIsReportedDuringTheSessionCreatedStep)
{
  const SmartPtr<Inquiry> inquiry = supportCase();
  ASSERT_TRUE(inquiry);
  const SmartPtr<Service> starter = service(inquiry);
  OperationOutcome first;
  starter->createSessionForInquiry(RemoteAccessConfigurationValue::createWithDefaults(), first.success(),
                                   first.failure());
  main.drain();
  ASSERT_EQ(first.results.size(), 1u);
  ASSERT_FALSE(inquiry->assignedSession().empty());
  // A second operation on the same service starts from idle, with its own
  // callbacks.
  OperationOutcome second;
  starter->createSessionForInquiry(RemoteAccessConfigurationValue::createWithDefaults(), second.success(),
                                   second.failure());
  starter->onSessionCreated();
  EXPECT_EQ(second.results.size(), 1u);
  main.drain();
  EXPECT_EQ(first.results.size(), 1u);
  EXPECT_EQ(second.results.size(), 1u);
  EXPECT_TRUE(second.errors.empty());
}

TEST_F(InquiryCreationBySupporter, AFailedStartIsLoggedAndReportedAndTheNextOperationStartsFromIdle)
{
  const SmartPtr<Inquiry> inquiry = supportCase();
  ASSERT_TRUE(inquiry);
  const SmartPtr<Service> starter = service(inquiry);
  factories.createAnswer = hx::sl_TimeOut;
  OperationOutcome failed;
  norvale::testing::LogCapture log;
  starter->createSessionForInquiry(RemoteAccessConfigurationValue::createWithDefaults(), failed.success(),
                                   failed.failure());
  main.drain();
  EXPECT_EQ(failed.errors, (std::vector<hx::ErrorID>{hx::sl_TimeOut}));
  EXPECT_TRUE(failed.results.empty());
  EXPECT_FALSE(log.linesWith("startSession").empty());
  EXPECT_TRUE(starter->waitedFor().empty());

  factories.createAnswer = hx::NoError;
  OperationOutcome next;
  starter->createSessionForInquiry(RemoteAccessConfigurationValue::createWithDefaults(), next.success(),
                                   next.failure());
  main.drain();
  EXPECT_EQ(next.results.size(), 1u);
  EXPECT_TRUE(next.errors.empty());
  EXPECT_EQ(failed.errors.size(), 1u);
}

}  // namespace
