// The read-model factory through the facade, over a repository that holds
// every find back: which finds a job starts, which failures end it, the
// cache of one live model per inquiry object, the archived variant, and
// exactly one report per job (none once the facade is gone).
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "presentation/AsJsonString.h"
#include "support/HeldBackRepository.h"
#include "support/MainThreadQueue.h"
#include "support/UserKinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace application;
using namespace application::testing;
using dm::InquiryRdModelProjection;
using dm::InquiryRdModelProjectionActive;

// What one job reported.
struct JobReports {
  std::vector<SmartPtr<InquiryRdModelProjection>> models;
  std::vector<hx::ErrorID> errors;
  application::service::DO_Repository::RdModelSuccess success()
  {
    return [this](const SmartPtr<InquiryRdModelProjection>& model) { models.push_back(model); };
  }
  application::service::DO_Repository::Failure failure()
  {
    return [this](hx::ErrorID error) { errors.push_back(error); };
  }
  std::size_t count() const { return models.size() + errors.size(); }
};

class RdModelFactory : public ::testing::Test {
protected:
  RdModelFactory()
  {
    rpc->serverTime = hx::time::DateTime(1700000000, 250);
    services.registerType("RpcService", SmartPtr<::service::Service>(rpc.get()));
    facade.reset(new HeldBackRepository(&services));
  }
  ~RdModelFactory() override
  {
    for (const auto& made : inquiries) made->onShutdownBegin();
    facade.reset();
    main.drain();
  }
  SmartPtr<dm::Inquiry> inquiry(const std::string& identity, bool withChats = true)
  {
    SmartPtr<dm::Inquiry> made(new dm::Inquiry());
    made->setIdentity(identity);
    made->setServiceRepository(&services);
    made->lastAssignedSessionTime(dm::DateTime(hx::time::DateTime(1690000000, 0)));
    if (withChats) {
      made->setPersistantKey(dm::Inquiry::cAssignedChatKey, "Chat~c");
      made->setPersistantKey(dm::Inquiry::cAssignedHistoryKey, "Chat~h");
      made->setPersistantKey(dm::Inquiry::cSupportNotesKey, "Chat~n");
    }
    made->notifyChange();
    inquiries.push_back(made);
    return made;
  }
  void answerChats()
  {
    for (const char* name : {"Chat~c", "Chat~h", "Chat~n"}) {
      SmartPtr<ScriptedChat> made(new ScriptedChat());
      made->setIdentity(name);
      ASSERT_TRUE(facade->answer("chat", name, made)) << name;
    }
  }
  template <class T>
  static SmartPtr<T> published(const std::string& address)
  {
    SmartPtr<T> object(new T());
    object->setForeign(true);
    object->setObjAddr(address);
    return object;
  }

  MainThreadQueue main;
  ::service::ServiceRepository services;
  SmartPtr<FakeRpcService> rpc{new FakeRpcService("home-c")};
  std::unique_ptr<HeldBackRepository> facade;
  std::vector<SmartPtr<dm::Inquiry>> inquiries;
};

TEST_F(RdModelFactory, ABareInquiryAsksOnlyForItsThreeChats)
{
  const SmartPtr<dm::Inquiry> live = inquiry("Inquiry~1");
  JobReports reports;
  facade->createInquiryRdModelProjection(live, reports.success(), reports.failure());
  EXPECT_EQ(facade->pending(), (std::vector<std::string>{"chat Chat~c", "chat Chat~h", "chat Chat~n"}));
  answerChats();
  main.drain();
  ASSERT_EQ(reports.models.size(), 1u);
  EXPECT_TRUE(reports.errors.empty());
  const SmartPtr<InquiryRdModelProjection> model = reports.models.front();
  EXPECT_EQ(model->getType(), "InquiryRdModelProjectionActive");
  EXPECT_EQ(model->getIdentity(), "InquiryRdModelProjection~1");
  EXPECT_EQ(model->inquiry(), live);
  EXPECT_EQ(model->assignedChatIdentity(), "Chat~c");
  EXPECT_EQ(model->assignedHistoryIdentity(), "Chat~h");
  EXPECT_EQ(model->supportNotesIdentity(), "Chat~n");
  EXPECT_FALSE(model->assignedSupporter());
  EXPECT_FALSE(model->assignedClient());
  EXPECT_FALSE(model->assignedSession());
  EXPECT_FALSE(model->description());
  ASSERT_TRUE(model->logService());
  EXPECT_EQ(facade->localRepo()->find("InquiryRdModelProjection~1"), SmartPtr<dm::DomainObject>(model.get()));
  EXPECT_TRUE(facade->pending().empty());
}

TEST_F(RdModelFactory, ByIdentityTheInquiryIsFoundFirst)
{
  const SmartPtr<dm::Inquiry> live = inquiry("Inquiry~2");
  JobReports reports;
  facade->createInquiryRdModelProjection(dm::InquiryIdentity("2"), reports.success(), reports.failure());
  EXPECT_EQ(facade->pending(), std::vector<std::string>{"server Inquiry~2"});
  ASSERT_TRUE(facade->answer("server", "Inquiry~2", live));
  answerChats();
  main.drain();
  ASSERT_EQ(reports.models.size(), 1u);
  EXPECT_EQ(reports.models.front()->inquiry(), live);

  JobReports missing;
  facade->createInquiryRdModelProjection(dm::InquiryIdentity("3"), missing.success(), missing.failure());
  ASSERT_TRUE(facade->fail("server", "Inquiry~3", hx::hx_WrongParameter));
  main.drain();
  EXPECT_EQ(missing.errors, std::vector<hx::ErrorID>{hx::hx_WrongParameter});
  EXPECT_TRUE(missing.models.empty());
}

TEST_F(RdModelFactory, TheOtherFindsRunOnlyForWhatTheInquiryNames)
{
  const SmartPtr<dm::Inquiry> live = inquiry("Inquiry~4");
  const SmartPtr<dm::Supporter> s = published<SupporterKind>("home-s/Supporter~s");
  live->overtakeInquiryBySupporter(s);
  live->setExpiringKey(dm::Inquiry::cAssignedRemoteAccessKey, "home-s/Session~1");
  live->setPersistantKey(dm::Inquiry::cDescriptionKey, "InquiryDescription~d");
  live->notifyChange();
  JobReports reports;
  facade->createInquiryRdModelProjection(live, reports.success(), reports.failure());
  EXPECT_EQ(facade->pending(), (std::vector<std::string>{"chat Chat~c", "chat Chat~h", "chat Chat~n",
                                                         "distributed home-s/Supporter~s", "session home-s/Session~1",
                                                         "server InquiryDescription~d"}));
  const SmartPtr<dm::InquiryDescription> description(new dm::InquiryDescription());
  description->setIdentity("InquiryDescription~d");
  const SmartPtr<ScriptedSession> session = published<ScriptedSession>("home-s/Session~1");
  // Answers in another order than asked.
  ASSERT_TRUE(facade->answer("server", "InquiryDescription~d", description));
  ASSERT_TRUE(facade->answer("session", "home-s/Session~1", session));
  answerChats();
  EXPECT_TRUE(reports.models.empty()) << "the supporter is still outstanding";
  ASSERT_TRUE(facade->answer("distributed", "home-s/Supporter~s", s));
  main.drain();
  ASSERT_EQ(reports.models.size(), 1u);
  const SmartPtr<InquiryRdModelProjection> model = reports.models.front();
  EXPECT_EQ(model->assignedSupporter(), s);
  EXPECT_EQ(model->lastAssignedSupporter(), s);
  EXPECT_EQ(model->assignedSession().get(), session.get());
  EXPECT_EQ(model->description(), description);
  description->onShutdownBegin();
}

TEST_F(RdModelFactory, FailuresOfTheChatSupporterSessionAndDescriptionEndTheJobButNotOfTheClient)
{
  const struct {
    const char* kind;
    const char* what;
    bool fails;
  } rows[] = {
      {"chat", "Chat~h", true},
      {"distributed", "home-s/Supporter~s", true},
      {"session", "home-s/Session~1", true},
      {"server", "InquiryDescription~d", true},
      {"distributed", "home-c/LoggedOnUser~u", false},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.kind) + " " + row.what);
    const SmartPtr<dm::Inquiry> live = inquiry("Inquiry~f" + std::to_string(++n));
    live->overtakeInquiryBySupporter(published<SupporterKind>("home-s/Supporter~s"));
    live->setExpiringKey(dm::Inquiry::cAssignedRemoteAccessKey, "home-s/Session~1");
    live->setPersistantKey(dm::Inquiry::cDescriptionKey, "InquiryDescription~d");
    const SmartPtr<dm::LoggedOnUser> client = published<dm::LoggedOnUser>("home-c/LoggedOnUser~u");
    const auto description = dm::ClientInInquiryDescription::createByUser(SmartPtr<dm::User>(client.get()));
    description->userIdentity(client->userIdentity());
    live->setPersistantKey(dm::Inquiry::clientDescriptionKey(description->uuid()), sl::asJsonString(description));
    live->setExpiringKey(dm::Inquiry::userIdentityKey(description->uuid()), client->getAddr());
    live->notifyChange();
    JobReports reports;
    facade->createInquiryRdModelProjection(live, reports.success(), reports.failure());
    const bool asksClient = facade->count("distributed", "home-c/LoggedOnUser~u") == 1;
    ASSERT_TRUE(facade->fail(row.kind, row.what, hx::sl_ObjectIsFinishing)) << ::testing::PrintToString(facade->pending());
    main.drain();
    EXPECT_EQ(reports.count(), 0u) << "only after every find answered";
    // The rest answer, until the job reports (the model's own finds stay).
    while (!facade->held.empty() && reports.count() == 0) {
      const HeldBackRepository::Find find = facade->held.front();
      SmartPtr<dm::DomainObject> object;
      if (find.kind == "chat") object = new ScriptedChat();
      if (find.kind == "session") object = SmartPtr<dm::DomainObject>(published<ScriptedSession>(find.what).get());
      if (find.kind == "server") object = new dm::InquiryDescription();
      if (find.kind == "distributed" && find.what == "home-s/Supporter~s")
        object = SmartPtr<dm::DomainObject>(published<SupporterKind>(find.what).get());
      if (find.kind == "distributed" && find.what == "home-c/LoggedOnUser~u")
        object = SmartPtr<dm::DomainObject>(published<dm::LoggedOnUser>(find.what).get());
      ASSERT_TRUE(facade->answer(find.kind, find.what, object));
    }
    main.drain();
    ASSERT_EQ(reports.count(), 1u);
    if (row.fails) {
      EXPECT_EQ(reports.errors, std::vector<hx::ErrorID>{hx::sl_ObjectIsFinishing});
    } else {
      EXPECT_TRUE(asksClient);
      ASSERT_EQ(reports.models.size(), 1u);
      EXPECT_FALSE(reports.models.front()->assignedClient());
      EXPECT_TRUE(reports.models.front()->assignedSupporter());
    }
  }
}

TEST_F(RdModelFactory, ASecondRequestFindsAgainAndDeliversTheCachedModel)
{
  const SmartPtr<dm::Inquiry> live = inquiry("Inquiry~5");
  JobReports first, second;
  facade->createInquiryRdModelProjection(live, first.success(), first.failure());
  answerChats();
  main.drain();
  ASSERT_EQ(first.models.size(), 1u);
  facade->createInquiryRdModelProjection(live, second.success(), second.failure());
  EXPECT_EQ(facade->pending().size(), 3u) << "the finds run again";
  answerChats();
  main.drain();
  ASSERT_EQ(second.models.size(), 1u);
  EXPECT_EQ(second.models.front(), first.models.front());

  // Another object of the same inquiry: a new model replaces the cached one.
  const SmartPtr<dm::Inquiry> copy = inquiry("Inquiry~5");
  JobReports third;
  facade->createInquiryRdModelProjection(copy, third.success(), third.failure());
  answerChats();
  main.drain();
  ASSERT_EQ(third.models.size(), 1u);
  EXPECT_NE(third.models.front(), first.models.front());
  EXPECT_EQ(third.models.front()->inquiry(), copy);
  EXPECT_EQ(facade->localRepo()->find("InquiryRdModelProjection~5"), SmartPtr<dm::DomainObject>(third.models.front().get()));
}

TEST_F(RdModelFactory, TheArchivedVariantFindsNothingAndAnswersAfterTheCall)
{
  const SmartPtr<dm::Inquiry> live = inquiry("Inquiry~6");
  const SmartPtr<dm::InquiryArchived> entry = dm::InquiryArchived::createArchive({}, live);
  JobReports reports;
  facade->createInquiryRdModelProjection(entry, reports.success(), reports.failure());
  EXPECT_EQ(reports.count(), 0u) << "answered inside the call";
  EXPECT_TRUE(facade->pending().empty());
  main.drain();
  ASSERT_EQ(reports.models.size(), 1u);
  EXPECT_TRUE(reports.errors.empty());
  const SmartPtr<InquiryRdModelProjection> model = reports.models.front();
  EXPECT_EQ(model->getType(), "InquiryRdModelProjectionArchive");
  EXPECT_EQ(model->getIdentity(), "InquiryRdModelProjection~6");
  EXPECT_EQ(model->identity(), "Inquiry~6");
  EXPECT_FALSE(facade->localRepo()->find("InquiryRdModelProjection~6")) << "not cached";
  // An empty entry does not fail either.
  JobReports empty;
  facade->createInquiryRdModelProjection(SmartPtr<dm::InquiryArchived>(), empty.success(), empty.failure());
  main.drain();
  EXPECT_EQ(empty.models.size(), 1u);
}

TEST_F(RdModelFactory, NoReportOnceTheFacadeIsGone)
{
  const SmartPtr<dm::Inquiry> live = inquiry("Inquiry~7");
  JobReports reports;
  facade->createInquiryRdModelProjection(live, reports.success(), reports.failure());
  std::vector<HeldBackRepository::Find> held = facade->held;
  facade.reset();
  for (const HeldBackRepository::Find& find : held) find.success(SmartPtr<dm::DomainObject>(new ScriptedChat()));
  main.drain();
  EXPECT_EQ(reports.count(), 0u);
}

}  // namespace
