// The inquiry record: defaults, decoding, which writes stamp, the stamp's
// form, the archive support and the caches at a change from the store.
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryClientInformation.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/inquiry/SessionArchive.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "LogCapture.h"
#include "presentation/AsJsonString.h"
#include "support/InquiryWorld.h"
#include "support/SessionLogDoubles.h"
#include "support/TimeZone.h"

#include <gtest/gtest.h>

namespace application::testing {
namespace {

using dm::Inquiry;

class InquiryRecord : public InquiryWorld {
protected:
  SmartPtr<Inquiry> inquiry(const std::string& name = "i1", InquiryProcess* process = nullptr)
  {
    InquiryProcess& p = process ? *process : customer;
    const SmartPtr<Inquiry> made_ = process ? p.findInquiry(main, name) : p.createInquiry(main, name);
    if (made_) made.push_back(SmartPtr<dm::DomainObject>(made_.get()));
    return made_;
  }
  // How many calls of the customer's carried the field of the inquiry.
  std::size_t writesOf(const std::string& field, const std::string& name = "i1")
  {
    std::size_t n = 0;
    for (const StoreCall& call : shared.callsOf("home-c"))
      if (call.key == "Inquiry~" + name && call.fields.count(field)) ++n;
    return n;
  }
  std::string storedField(const std::string& field, const std::string& name = "i1")
  {
    const auto fields = stored(name);
    const auto found = fields.find(field);
    return found == fields.end() ? "<absent>" : found->second;
  }
  SmartPtr<RecordChat> chat(const std::string& identity)
  {
    SmartPtr<RecordChat> c(new RecordChat());
    c->setIdentity(identity);
    return c;
  }
};

TEST_F(InquiryRecord, AFreshInquiryReadsTheDefaults)
{
  const auto i = inquiry();
  ASSERT_TRUE(i);
  clockAt(42);
  EXPECT_EQ(i->explicitState(), dm::InquiryOpen);
  EXPECT_EQ(i->reasonOfCreation(), dm::Unknown_Reason);
  EXPECT_EQ(i->id(), 0u);
  EXPECT_TRUE(i->creationTime().empty());
  EXPECT_TRUE(i->lastModified().empty());
  EXPECT_EQ(i->lastAssignedSessionTime(), dm::DateTime(customer.rpc->serverTime));
  EXPECT_EQ(i->computerIoDevicePolicyOfShowingUser(), 17u);
  EXPECT_EQ(i->sessionEndPolicyOfShowingUser(), 0u);
  EXPECT_FALSE(i->isTaggedForHavingRemoteAccess());
  EXPECT_FALSE(i->clientInformation());
  EXPECT_EQ(i->descriptionClientCompanyName(), "");
  EXPECT_EQ(i->descriptionClientName(), "");
  EXPECT_EQ(i->descriptionClientPhone(), "");
  EXPECT_EQ(i->descriptionClientId(), "");
  EXPECT_EQ(i->descriptionTitle(), "");
  EXPECT_EQ(i->password(), "");
  EXPECT_TRUE(i->assignedSession().empty());
  EXPECT_TRUE(i->assignedClient().empty());
  EXPECT_TRUE(i->getClients().empty());
  EXPECT_TRUE(i->isUnclaimed());
  EXPECT_TRUE(i->isNew());
  EXPECT_TRUE(i->isAliveOnServer());
}

TEST_F(InquiryRecord, TheDecimalPoliciesFallBackForEmptyAndUnreadableText)
{
  const auto i = inquiry();
  struct Row {
    const char* text;
    unsigned int io;
    unsigned int end;
  };
  for (const Row& row : {Row{"", 17, 0}, Row{"x", 17, 0}, Row{"4", 4, 4}, Row{"-", 17, 0}}) {
    i->setPersistantKey(Inquiry::cIODevicesPolicyKey, row.text);
    i->setPersistantKey(Inquiry::cShowingUserEndPolicyKey, row.text);
    EXPECT_EQ(i->computerIoDevicePolicyOfShowingUser(), row.io) << row.text;
    EXPECT_EQ(i->sessionEndPolicyOfShowingUser(), row.end) << row.text;
  }
  i->setComputerIoDevicePolicyOfShowingUser(1 | 16 | 32);
  EXPECT_EQ(i->get(Inquiry::cIODevicesPolicyKey), "49");
}

TEST_F(InquiryRecord, UnchangedValuesWriteNothingAndChatsAlwaysStamp)
{
  const auto i = inquiry();
  const SmartPtr<dm::InquiryDescription> d =
      customer.obtain<dm::InquiryDescription>(main, "InquiryDescription~i1", true);
  made.push_back(SmartPtr<dm::DomainObject>(d.get()));
  i->descriptionTitle("Drucker");
  i->set(d);
  i->set(dm::CompanyAccountNameIdentity("4711"));
  i->set(7u);
  i->changeReasonOfCreation(dm::ClientCreatedSupportCase);
  main.drain();
  const dm::DateTime first = i->lastModified();
  EXPECT_EQ(first, dm::DateTime(cStartSeconds, 0));
  EXPECT_EQ(i->id(), 7u);
  EXPECT_EQ(i->descriptionIdentity(), "InquiryDescription~i1");
  EXPECT_EQ(std::string(i->companyNameIdentity()), "CompanyAccountName~4711");
  EXPECT_TRUE(i->reasonOfCreationIsA_SupportCaseByClient());
  EXPECT_EQ(storedField("InquiryId"), "[7]");
  EXPECT_EQ(storedField("ReasonOfCreation"), "[1]");

  clockAt(5);
  const std::size_t stamps = writesOf("lastmodified");
  struct Step {
    const char* name;
    std::function<void()> again;
  };
  const Step steps[] = {
      {"title", [&] { i->set(std::string("Drucker")); }},
      {"description", [&] { i->set(d); }},
      {"company", [&] { i->set(dm::CompanyAccountNameIdentity("4711")); }},
      {"number", [&] { i->set(7u); }},
      {"reason", [&] { i->set(dm::ClientCreatedSupportCase); }},
      {"empty description", [&] { i->set(SmartPtr<dm::InquiryDescription>()); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.again();
    main.drain();
    EXPECT_EQ(i->lastModified(), first);
    EXPECT_EQ(writesOf("lastmodified"), stamps);
  }
  EXPECT_EQ(writesOf("DescriptionTitle"), 1u);
  EXPECT_EQ(writesOf("InquiryId"), 1u);

  // The same chat again: nothing to write but the stamp.
  i->chatIdentity(chat("Chat~c1"));
  main.drain();
  const dm::DateTime second = i->lastModified();
  EXPECT_EQ(second, dm::DateTime(cStartSeconds + 5, 0));
  clockAt(9);
  i->chatIdentity(chat("Chat~c1"));
  i->historyIdentity(chat("Chat~h1"));
  i->notesIdentity(chat("Chat~n1"));
  main.drain();
  EXPECT_EQ(i->lastModified(), dm::DateTime(cStartSeconds + 9, 0));
  EXPECT_EQ(writesOf("AssignedChat"), 1u);
  EXPECT_EQ(i->chatIdentity(), "Chat~c1");
  EXPECT_EQ(i->historyIdentity(), "Chat~h1");
  EXPECT_EQ(i->notesIdentity(), "Chat~n1");
}

TEST_F(InquiryRecord, PoliciesCreationAndEndTimesNeverStampAndOneSecondStampsOnce)
{
  const auto i = inquiry();
  i->setComputerIoDevicePolicyOfShowingUser(4);
  i->setSessionEndPolicyOfShowingUser(2);
  i->creationTime(dm::DateTime(cStartSeconds - 100, 5));
  i->lastAssignedSessionTime(dm::DateTime(cStartSeconds - 50, 6));
  i->password("geheim");
  main.drain();
  EXPECT_EQ(writesOf("lastmodified"), 0u);
  EXPECT_EQ(i->creationTime(), dm::DateTime(cStartSeconds - 100, 5));
  EXPECT_EQ(i->lastAssignedSessionTime(), dm::DateTime(cStartSeconds - 50, 6));
  EXPECT_EQ(i->sessionEndPolicyOfShowingUser(), 2u);

  i->writeLastModified();
  main.drain();
  clockAt(0.5);
  i->writeLastModified();
  main.drain();
  EXPECT_EQ(writesOf("lastmodified"), 1u);
  clockAt(1.0);
  i->writeLastModified();
  main.drain();
  EXPECT_EQ(writesOf("lastmodified"), 2u);
}

TEST_F(InquiryRecord, TheStampIsLocalTimeWithItsOffsetAndReadsBackAsTheSameInstant)
{
  const auto i = inquiry();
  // The stamp is taken now, so the offset in force now is the one written.
  const std::int64_t now = hx::time::DateTime::Current().seconds();
  std::string utcText;
  for (const char* tz : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
    SCOPED_TRACE(tz);
    TimeZone zone(tz);
    customer.rpc->serverTime = hx::time::DateTime(now, 999);
    i->writeLastModified();
    const std::string text = i->get("lastmodified");
    EXPECT_EQ(text, "[\"" + hx::time::DateTime(now, 0).ToISO8601(false) + "\"]");
    EXPECT_EQ(i->lastModified(), dm::DateTime(now, 0));
    if (utcText.empty()) {
      utcText = text;
    } else {
      // Local time with its offset: +01:00 or +02:00, never the UTC text.
      EXPECT_NE(text, utcText);
      EXPECT_TRUE(text.find("+01:00") != std::string::npos || text.find("+02:00") != std::string::npos) << text;
    }
  }
}

TEST_F(InquiryRecord, ClientInformationIsReadTheSameWhateverItsVersion)
{
  const auto i = inquiry();
  i->clientInformation(Inquiry::InquiryClientInformation::create("Acme", "Anna", "0815", ""));
  main.drain();
  EXPECT_EQ(storedField("cClientInformation"), "[[\"1.0\",\"Acme\",\"Anna\",\"0815\",\"\"]]");
  EXPECT_EQ(i->descriptionClientPhone(), "0815");
  i->setPersistantKey("cClientInformation", "[[\"0.1\",\"B\",\"Bert\",\"1\",\"id7\"]]");
  EXPECT_EQ(i->descriptionClientCompanyName(), "B");
  EXPECT_EQ(i->descriptionClientId(), "id7");
  EXPECT_EQ(Inquiry::InquiryClientInformation::createEmpty()->name(), "");
}

TEST_F(InquiryRecord, DescriptionValuesStoreInformationTextAndLinkInThatOrder)
{
  const auto i = inquiry();
  const auto d = customer.obtain<dm::InquiryDescription>(main, "InquiryDescription~i1", true);
  made.push_back(SmartPtr<dm::DomainObject>(d.get()));
  i->setDescriptionValues(d, "Der Drucker druckt nicht", Inquiry::InquiryClientInformation::create("A", "B", "C", ""));
  main.drain();
  EXPECT_EQ(d->description(), "Der Drucker druckt nicht");
  EXPECT_EQ(i->descriptionIdentity(), "InquiryDescription~i1");
  EXPECT_EQ(i->descriptionClientName(), "B");
  EXPECT_EQ(shared.store().get("InquiryDescription~i1").fields.at("Description"), "Der Drucker druckt nicht");
}

TEST_F(InquiryRecord, ValuesOfAnotherFormReadAsDefaultsWithOneWarningNamingOnlyTheKey)
{
  const auto i = inquiry();
  norvale::testing::LogCapture log;
  i->setPersistantKey("InquiryId", "not json \x01 s3cr3t");
  i->setPersistantKey("ReasonOfCreation", "[\"s3cr3t\"]");
  i->setPersistantKey("cReservedBy", "[[\"1.0\",\"s3cr3t\"]]");
  i->setPersistantKey("cClientInformation", "[17]");
  i->setPersistantKey("ExplicitState", "{\"s3cr3t\":1}");
  i->setPersistantKey("CreationTime", "[[1,2]]");
  i->setPersistantKey("ClientInInquiryDescription~u1", "[[\"1.0\",\"s3cr3t\"]]");
  i->setPersistantKey("UserIdentity~u1", "E/x");
  // Breaks off before the configuration its version promises.
  i->setPersistantKey("SessionArchive", "[[\"1.1\",\"s3cr3t\",\"c\",\"l\"]]");
  for (int n = 0; n < 3; ++n) {
    i->notifyChange();
    EXPECT_FALSE(i->sessionArchive());
  }
  main.drain();
  EXPECT_EQ(i->id(), 0u);
  EXPECT_EQ(i->reasonOfCreation(), dm::Unknown_Reason);
  EXPECT_FALSE(i->reserver());
  EXPECT_FALSE(i->clientInformation());
  EXPECT_EQ(i->explicitState(), dm::InquiryOpen);
  EXPECT_TRUE(i->creationTime().empty());
  EXPECT_TRUE(i->getClients().empty());
  EXPECT_TRUE(i->assignedClient().empty());
  for (const char* key : {"InquiryId", "ReasonOfCreation", "cReservedBy", "cClientInformation", "ExplicitState",
                          "CreationTime", "ClientInInquiryDescription~u1", "SessionArchive"}) {
    EXPECT_EQ(log.linesWith(std::string("'") + key + "'").size(), 1u) << key;
  }
  EXPECT_TRUE(log.linesWith("s3cr3t").empty());
}

TEST_F(InquiryRecord, PersistentValuesLeaveOutTheLinksAndThisProgramsExpiringKeys)
{
  const auto mine = inquiry();
  const auto s = user<SupporterKind>(supporterSide);
  const auto theirs = inquiry("i1", &supporterSide);
  ASSERT_TRUE(theirs);
  theirs->overtakeInquiryBySupporter(s);
  main.drain();
  mine->chatIdentity(chat("Chat~c"));
  mine->historyIdentity(chat("Chat~h"));
  mine->notesIdentity(chat("Chat~n"));
  mine->setPersistantKey("Description", "InquiryDescription~i1");
  mine->setExpiringKey("UserIdentity~mine", "E/me");
  mine->descriptionTitle("t");
  main.drain();
  ASSERT_TRUE(mine->isAssigned());

  const auto values = mine->getPersistantValuesExceptIdentities();
  for (const char* key : {"AssignedChat", "AssignedHistory", "SupportNotes", "Description", "UserIdentity~mine"})
    EXPECT_EQ(values.count(key), 0u) << key;
  // Written as expiring by the other program, it counts as persistent here.
  EXPECT_EQ(values.count("cAssignedTo"), 1u);
  EXPECT_EQ(values.count("cReservedBy"), 1u);
  EXPECT_EQ(values.at("DescriptionTitle"), "t");
  // In the writer's own copy the assignment is its expiring key.
  EXPECT_EQ(theirs->getPersistantValuesExceptIdentities().count("cAssignedTo"), 0u);
}

TEST_F(InquiryRecord, AnObserverOfAStoreChangeSeesTheNewReserver)
{
  const auto mine = inquiry();
  const auto theirs = inquiry("i1", &supporterSide);
  ASSERT_TRUE(theirs);
  ChangeProbe counter;
  counter.probe = [&mine] { return mine->reserver() ? mine->reserver()->accountName() : std::string("none"); };
  mine->onChangesNotify(&counter, &ChangeProbe::onChange);
  main.drain();
  counter.seen.clear();
  theirs->reserveForSupporter("Anna", "anna@acme", dm::CompanyAccountIdentity("acme"));
  main.drain();
  ASSERT_FALSE(counter.seen.empty());
  EXPECT_EQ(counter.seen.back(), "anna@acme");
  for (const std::string& seen : counter.seen) EXPECT_TRUE(seen == "anna@acme" || seen == "none") << seen;
  EXPECT_TRUE(mine->isReservedFor(std::string("anna@acme")));
}

TEST_F(InquiryRecord, ASessionArchiveWrittenByAnotherProgramReadsInThisCopy)
{
  const auto mine = inquiry();
  const auto theirs = inquiry("i1", &supporterSide);
  ASSERT_TRUE(theirs);
  EXPECT_FALSE(mine->sessionArchive());

  LogSession session;
  session.sessionId = "87654321";
  session.chatIdentity = "Chat~s9";
  session.lockCode = "k3y";
  session.created = dm::DateTime(cStartSeconds - 60, 250);
  session.configuration = dm::RemoteAccessConfigurationValue::createWithDefaults();
  theirs->setPersistantKey(Inquiry::cSessionArchiveKey, sl::asJsonString(*dm::SessionArchive::create(session)));
  main.drain();
  const auto archive = mine->sessionArchive();
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->sessionNameIdentity(), "SessionName~87654321");
  EXPECT_EQ(archive->sessionChatIdentity(), "Chat~s9");
  EXPECT_EQ(archive->sessionNameLockCode(), "k3y");
  EXPECT_EQ(archive->sessionCreationTime(), dm::DateTime(cStartSeconds - 60, 250));
  ASSERT_TRUE(archive->remoteAccessConfig());
  EXPECT_NE(archive->remoteAccessConfig().get(), session.configuration.get());

  theirs->eraseKey(Inquiry::cSessionArchiveKey);
  main.drain();
  EXPECT_FALSE(mine->sessionArchive());
}

}  // namespace
}  // namespace application::testing
