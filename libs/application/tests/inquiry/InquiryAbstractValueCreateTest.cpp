// Building the summary of a support case from its read model, with the
// repository's look-ups held back until the test answers them: what is
// copied at once, which look-ups are asked (the call log), the supporter's
// picture key, failed look-ups, and the receiver called once, later.
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/session/SessionCreationHelper.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "network/SupporterDescriptionValue.h"
#include "support/HeldBackRepository.h"
#include "support/InquiryDoubles.h"
#include "support/MainThreadQueue.h"
#include "support/SummaryValues.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <string>
#include <vector>

namespace {

using namespace application::dm;
using application::testing::chatPosting;
using application::testing::enter;

// The held-back facade, with the company look-up held too.
class HeldFacade : public application::testing::HeldBackRepository {
public:
  using HeldBackRepository::HeldBackRepository;
  void findCompanyAccountFromCompanyAccountNameIdentity(const CompanyAccountNameIdentity& name, const Success& success,
                                                        const Failure& failure) override
  {
    held.push_back({"company", name, success, failure});
  }
};

// A read model with the answers the summary reads.
class SummaryModel : public InquiryRdModelProjectionArchive {
public:
  ReasonOfInquiryCreation reason = ClientCreatedSupportCase;
  DateTime created{application::testing::cCaseBegins, 0}, ended{application::testing::cCaseEnds, 0};
  ChatRecord chat, history;
  bool assigned = false;
  SmartPtr<Supporter> last;
  SmartPtr<Session> session;
  CompanyAccountNameIdentity company{"0123456789"};

  ReasonOfInquiryCreation reasonOfCreation() const override { return reason; }
  DateTime creationTime() const override { return created; }
  DateTime lastAssignedSessionEndTime() const override { return ended; }
  ChatRecord assignedChatRecords() const override { return chat; }
  ChatRecord assignedHistoryRecords() const override { return history; }
  bool hasAssignedSupporter() const override { return assigned; }
  bool hasLastAssignedSupporter() const override { return bool(last); }
  SmartPtr<Supporter> lastAssignedSupporter() const override { return last; }
  bool hasAssignedSession() const override { return bool(session); }
  SmartPtr<Session> assignedSession() const override { return session; }
  CompanyAccountNameIdentity companyNameIdentity() const override { return company; }
};

// A supporter as its record describes him.
SmartPtr<Supporter> supporterWith(const std::string& alias, const std::string& email, std::int32_t role)
{
  SmartPtr<Supporter> made(new Supporter());
  made->companyAccountNameIdentity(CompanyAccountNameIdentity("0123456789"));
  boost::json::value record = boost::json::parse(made->asJsonString());
  boost::json::array& fields = record.as_array().at(0).as_array();
  fields.at(0).as_array().at(1) = alias.c_str();
  fields.at(3) = email.c_str();
  fields.at(4) = "+49 30 99";
  fields.at(7) = role;
  EXPECT_TRUE(made->fromJsonString(boost::json::serialize(record), "1.4"));
  return made;
}

struct Received {
  std::vector<SmartPtr<InquiryAbstractValue>> summaries;
  InquiryAbstractValue::Receiver receiver()
  {
    return [this](const SmartPtr<InquiryAbstractValue>& summary) { summaries.push_back(summary); };
  }
};

class InquiryAbstractValueCreate : public ::testing::Test {
protected:
  void SetUp() override
  {
    facade.localRepo()->creator().registerType<application::testing::FakeLocalComputer>();
    const auto computer = facade.instance<application::testing::FakeLocalComputer>();
    customer = SmartPtr<LoggedOnUser>(new LoggedOnUser());
    customer->alias("Jürgen Müller");
    computer->loggedOn = customer;
    enter(model->chat, chatPosting("Anna Support", application::testing::cCaseBegins + 60, "Hallo"));
    enter(model->history, chatPosting("System", application::testing::cCaseBegins + 1, "Start"));
  }
  void TearDown() override
  {
    // Nothing may stay held: a held look-up would keep its join alive.
    EXPECT_TRUE(facade.held.empty());
    main.drain();
  }
  SmartPtr<CompanyAccount> company()
  {
    SmartPtr<CompanyAccount> account(new CompanyAccount());
    account->set(CompanyAccountNameIdentity("0123456789"));
    account->namedByUser("Acme € GmbH");
    account->email("info@acme.example");
    account->guestModulColor("#102030");
    account->guestModulTextColor("#ffffff");
    account->guestFinishSplashScreen(
        SplashScreenUrlValue(Url("https://acme.example/danke", "", "", ""), hx::Point(800, 600), 3));
    return account;
  }
  SmartPtr<SessionImpl> sessionWithEndPage()
  {
    SmartPtr<SessionImpl> made(new SessionImpl());
    made->set(SessionCreationHelper::create(
        SmartPtr<Supporter>(), SmartPtr<Taxameter>(), SmartPtr<LogEventToChatService>(), SmartPtr<Inquiry>(),
        SmartPtr<RemoteAccessConfigurationValue>(), SmartPtr<Chat>(), SessionNameIdentity(), "",
        SplashScreenUrlValue(Url("https://acme.example/ende", "", "", ""), hx::Point(640, 480), 7), DateTime()));
    made->taxameterIdentity("Taxameter~meter-1");
    return made;
  }
  void create(Received& received)
  {
    InquiryAbstractValue::createFrom(received.receiver(), &facade, SmartPtr<InquiryRdModelProjection>(model.get()));
  }
  const SmartPtr<InquiryAbstractValue>& only(const Received& received)
  {
    EXPECT_EQ(received.summaries.size(), 1u);
    static const SmartPtr<InquiryAbstractValue> none;
    return received.summaries.empty() ? none : received.summaries.front();
  }

  application::testing::MainThreadQueue main;
  ::service::ServiceRepository services;
  HeldFacade facade{&services};
  SmartPtr<SummaryModel> model{new SummaryModel()};
  SmartPtr<LoggedOnUser> customer;
};

TEST_F(InquiryAbstractValueCreate, WithoutSessionAndSupporterOnlyTheCompanyIsLookedUp)
{
  Received received;
  create(received);
  EXPECT_EQ(facade.pending(), std::vector<std::string>{"company CompanyAccountName~0123456789"});
  main.drain();
  EXPECT_TRUE(received.summaries.empty()) << "no summary before the look-up answered";
  ASSERT_TRUE(facade.answer("company", "CompanyAccountName~0123456789", company()));
  EXPECT_TRUE(received.summaries.empty()) << "never from inside the answer";
  main.drain();
  const SmartPtr<InquiryAbstractValue> summary = only(received);
  ASSERT_TRUE(summary);

  SmartPtr<InquiryAbstractValue> expected(new InquiryAbstractValue());
  expected->clientDisplayName = "Jürgen Müller";
  expected->reasonOfCreation = ClientCreatedSupportCase;
  expected->creationTime = model->created;
  expected->lastSessionEndTime = model->ended;
  expected->chatRecord = model->chat;
  expected->historyRecord = model->history;
  expected->companyEmail = "info@acme.example";
  expected->companyName = "Acme € GmbH";
  expected->companyAccountName = "0123456789";
  expected->clientModulColor = "#102030";
  expected->clientModulTextColor = "#ffffff";
  expected->hasCompany = true;
  // Without a session the end page is the company's, as the session
  // factory would have given it.
  expected->guestEndSplashScreenUrl =
      SplashScreenUrlValue(Url("https://acme.example/danke", "", "", ""), hx::Point(800, 600), 3);
  EXPECT_EQ(application::testing::fieldsOf(*summary), application::testing::fieldsOf(*expected));
}

TEST_F(InquiryAbstractValueCreate, WithASessionTheEndPageIsTheSessionsAndTheTimeTheMetersElapsedSeconds)
{
  const SmartPtr<SessionImpl> session = sessionWithEndPage();
  model->session = SmartPtr<Session>(session.get());
  Received received;
  create(received);
  EXPECT_EQ(facade.pending(), (std::vector<std::string>{"distributed Taxameter~meter-1",
                                                        "company CompanyAccountName~0123456789"}));
  SmartPtr<Taxameter> meter(new Taxameter());
  meter->set(754.2);
  // Answered in the other order: the summary waits for both.
  ASSERT_TRUE(facade.answer("company", "CompanyAccountName~0123456789", company()));
  main.drain();
  EXPECT_TRUE(received.summaries.empty());
  ASSERT_TRUE(facade.answer("distributed", "Taxameter~meter-1", meter));
  main.drain();
  const SmartPtr<InquiryAbstractValue> summary = only(received);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->elapsedSeconds, 754u);
  EXPECT_TRUE(summary->guestEndSplashScreenUrl.equals(session->guestEndSplashScreenUrl()))
      << summary->guestEndSplashScreenUrl.url().toString();
  EXPECT_TRUE(summary->hasCompany);
}

TEST_F(InquiryAbstractValueCreate, TheLastAssignedSupporterFillsTheSupporterFieldsAndHisRoleThePictureKey)
{
  struct Case {
    std::int32_t role;
    // Closing removes the assignment keys before the case reads finished;
    // the read model keeps the supporter it had bound, and he still names
    // the case.
    bool stillAssigned;
    std::string avatar;
  };
  const Case cases[] = {
      {::service::localAdmin, true, "0123456789#anna@acme.example"},
      {::service::localAdmin | ::service::supporterAdmin, true, "0123456789#anna@acme.example"},
      {::service::supporter, true, "anna@acme.example"},
      {::service::supporterAdmin, true, "anna@acme.example"},
      {::service::supporter, false, "anna@acme.example"},
      {::service::localAdmin, false, "0123456789#anna@acme.example"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.role) + (c.stillAssigned ? " assigned" : " after the close"));
    model->last = supporterWith("Anna Support", "anna@acme.example", c.role);
    model->assigned = c.stillAssigned;
    Received received;
    create(received);
    ASSERT_TRUE(facade.answer("company", "CompanyAccountName~0123456789", company()));
    main.drain();
    const SmartPtr<InquiryAbstractValue> summary = only(received);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->hasSupporter);
    EXPECT_EQ(summary->supporterName, "Anna Support");
    EXPECT_EQ(summary->supporterEmail, "anna@acme.example");
    EXPECT_EQ(summary->supporterTelefon, "+49 30 99");
    EXPECT_EQ(summary->supporterAvatarId, c.avatar);
  }
}

TEST_F(InquiryAbstractValueCreate, FailedLookUpsStillDeliverOnceWithTheirFieldsAtTheDefaults)
{
  for (const bool withSession : {false, true}) {
    SCOPED_TRACE(withSession);
    const SmartPtr<SessionImpl> session = sessionWithEndPage();
    model->session = withSession ? SmartPtr<Session>(session.get()) : SmartPtr<Session>();
    Received received;
    create(received);
    if (withSession) ASSERT_TRUE(facade.fail("distributed", "Taxameter~meter-1"));
    ASSERT_TRUE(facade.fail("company", "CompanyAccountName~0123456789", hx::sl_WrongType));
    EXPECT_TRUE(received.summaries.empty());
    main.drain();
    main.drain();
    const SmartPtr<InquiryAbstractValue> summary = only(received);
    ASSERT_TRUE(summary);
    EXPECT_FALSE(summary->hasCompany);
    EXPECT_EQ(summary->companyName, "");
    EXPECT_EQ(summary->companyEmail, "");
    EXPECT_EQ(summary->companyAccountName, "");
    EXPECT_EQ(summary->elapsedSeconds, 0u);
    EXPECT_EQ(summary->clientDisplayName, "Jürgen Müller");
    EXPECT_EQ(summary->guestEndSplashScreenUrl.url().toString(),
              withSession ? session->guestEndSplashScreenUrl().url().toString() : SplashScreenUrlValue().url().toString());
  }
}

}  // namespace
