// The inquiry factory over the stand-in store: a customer's request by
// company ID as the store holds it, with its number, its attendance and its
// list entry in that order; the supporter's three variants; a failed list
// lookup; a restore from the archive; the teardown of an inquiry; and the
// facade's end during a job.
#include "service/private/InquiryFactory.h"

#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "support/CompoundWorld.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using application::service::InquiryFactory;
using application::testing::Answer;
using application::testing::CompoundProcess;
using application::testing::StoreCall;
using namespace application::dm;

class InquiryFactoryTest : public application::testing::CompoundWorld {
protected:
  // A customer's request through the facade; the inquiry, once reported.
  SmartPtr<Inquiry> request(const std::string& title, Answer& answer, const std::string& company = cCompanyId)
  {
    customer.facade->createInquiryByClient(CompanyAccountNameIdentity(company), user, "Firma", "Erika",
                                           "+49 30 2", "Der Drucker druckt nicht.", title, answer.onObject(),
                                           answer.onError());
    main.drain();
    return keep(answer.as<Inquiry>());
  }
  // The owner's copy, read from the store.
  SmartPtr<Inquiry> storedCopy(const SmartPtr<Inquiry>& inquiry)
  {
    return obtain<Inquiry>(owner, inquiry->getIdentity(), false);
  }
  std::string counter() { return entry("Inquiries~acme")["InquiryIDCounter~Option"]; }
  // The index in the call log of the first call of `client` on `key` that
  // writes a field beginning with `field` (any call with an empty field).
  std::ptrdiff_t firstCall(const std::string& client, const std::string& key, const std::string& field)
  {
    const std::vector<StoreCall>& calls = shared.calls();
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].client != client || calls[i].key != key) continue;
      if (field.empty()) return static_cast<std::ptrdiff_t>(i);
      for (const auto& [name, value] : calls[i].fields)
        if (name.rfind(field, 0) == 0) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
  }
  using SupporterJob = void (*)(application::service::DO_Repository&, const SmartPtr<Supporter>&,
                                const SmartPtr<RemoteAccessConfigurationValue>&,
                                const application::service::DO_Repository::Success&,
                                const application::service::DO_Repository::Failure&);
};

TEST_F(InquiryFactoryTest, AClientsRequestIsStoredNumberedAttendedAndListedInThatOrder)
{
  struct Row {
    const char* title;
    const char* stored;
    const char* number;
    const char* counterAfter;
  };
  const Row rows[] = {{"", "Supportfall", "1", "[2]"}, {"Support-Anfrage", "Support-Anfrage", "2", "[3]"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored);
    norvale::testing::LogCapture log;
    Answer answer;
    const SmartPtr<Inquiry> inquiry = request(row.title, answer);
    ASSERT_EQ(answer.calls, 1);
    ASSERT_FALSE(answer.failed) << answer.error;
    ASSERT_TRUE(inquiry);
    const std::string key = inquiry->getIdentity();
    EXPECT_EQ(key.rfind("Inquiry~", 0), 0u);
    std::map<std::string, std::string> fields = entry(key);
    for (const char* present : {"AssignedChat", "AssignedHistory", "SupportNotes", "Description", "InquiryId",
                                "CompanyNameIdentity", "ReasonOfCreation", "DescriptionTitle", "cClientInformation",
                                "CreationTime"})
      EXPECT_EQ(fields.count(present), 1u) << present;
    for (const char* absent : {"cAssignedTo", "cLastAssignedTo", "cReservedBy"})
      EXPECT_EQ(fields.count(absent), 0u) << absent;
    const SmartPtr<Inquiry> copy = storedCopy(inquiry);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->reasonOfCreation(), ClientCreatedSupportCase);
    EXPECT_EQ(copy->descriptionTitle(), row.stored);
    EXPECT_EQ(std::to_string(copy->id()), row.number);
    EXPECT_EQ(counter(), row.counterAfter);
    EXPECT_EQ(std::string(copy->companyNameIdentity()), std::string("CompanyAccountName~") + cCompanyId);
    EXPECT_EQ(copy->descriptionClientCompanyName(), "Firma");
    EXPECT_EQ(copy->descriptionClientName(), "Erika");
    EXPECT_EQ(copy->descriptionClientPhone(), "+49 30 2");
    EXPECT_EQ(copy->descriptionClientId(), "");
    EXPECT_EQ(copy->creationTime(), DateTime(cStart, 250));
    const SmartPtr<InquiryDescription> description =
        obtain<InquiryDescription>(owner, copy->descriptionIdentity(), false);
    ASSERT_TRUE(description);
    EXPECT_EQ(description->description(), "Der Drucker druckt nicht.");

    // Stored first; the attendance and the list entry follow it.
    const std::ptrdiff_t stored = firstCall("home-c", key, "");
    const std::ptrdiff_t attended = firstCall("home-c", key, "ClientInInquiryDescription~");
    const std::ptrdiff_t listed = firstCall("home-c", "Inquiries~acme", key);
    ASSERT_GE(stored, 0);
    EXPECT_GT(attended, stored);
    EXPECT_GT(listed, stored);
    const auto treatments = list->inquiryTreatments();
    EXPECT_NE(std::find(treatments.begin(), treatments.end(), Identity(key)), treatments.end());
    // The customer's computer has no record here: the attendance fails after
    // its keys were written, and says so, while the request is reported.
    const auto errors = log.linesWith(key);
    ASSERT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const auto& line) { return line.level == static_cast<int>(hx::LogError); }),
              1);
    const auto line = std::find_if(errors.begin(), errors.end(),
                                   [](const auto& l) { return l.level == static_cast<int>(hx::LogError); });
    EXPECT_NE(line->text.find("hx_DoesNotExists"), std::string::npos) << line->text;
  }
}

TEST_F(InquiryFactoryTest, ASupportersInquiryHasHimAssignedAndTheSessionVariantsReportOnlyWithTheSessionLinked)
{
  struct Row {
    const char* name;
    SupporterJob job;
    ReasonOfInquiryCreation reason;
    bool session;
  };
  const Row rows[] = {
      {"without session",
       [](application::service::DO_Repository& facade, const SmartPtr<Supporter>& supporter,
          const SmartPtr<RemoteAccessConfigurationValue>&, const application::service::DO_Repository::Success& ok,
          const application::service::DO_Repository::Failure& failed) {
         facade.createInquiryBySupporterWoSession(supporter, ok, failed);
       },
       SupporterCreatedSupportCase, false},
      {"with session",
       [](application::service::DO_Repository& facade, const SmartPtr<Supporter>& supporter,
          const SmartPtr<RemoteAccessConfigurationValue>& configuration,
          const application::service::DO_Repository::Success& ok,
          const application::service::DO_Repository::Failure& failed) {
         facade.createInquiryBySupporterWithSession(supporter, configuration, ok, failed);
       },
       EmptySessionForRemoteAccess_Or_Presentation, true},
      {"for a remote host's access",
       [](application::service::DO_Repository& facade, const SmartPtr<Supporter>& supporter,
          const SmartPtr<RemoteAccessConfigurationValue>& configuration,
          const application::service::DO_Repository::Success& ok,
          const application::service::DO_Repository::Failure& failed) {
         facade.createInquiryBySupporterForRH_Access(supporter, configuration, ok, failed);
       },
       SessionForRemoteHostAccess, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Answer answer;
    bool linkedAtSuccess = false;
    const auto object = answer.onObject();
    row.job(*owner.facade, SmartPtr<Supporter>(supporter.get()), application::testing::configuration(logs),
            [&, object](const SmartPtr<DomainObject>& made) {
              const auto* inquiry = dynamic_cast<const Inquiry*>(made.get());
              linkedAtSuccess = inquiry && inquiry->has("AssignedRemoteAccess");
              object(made);
            },
            answer.onError());
    main.drain();
    ASSERT_EQ(answer.calls, 1);
    ASSERT_FALSE(answer.failed) << answer.error;
    const SmartPtr<Inquiry> inquiry = keep(answer.as<Inquiry>());
    ASSERT_TRUE(inquiry);
    EXPECT_EQ(linkedAtSuccess, row.session);
    const SmartPtr<Inquiry> copy = obtain<Inquiry>(customer, inquiry->getIdentity(), false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->reasonOfCreation(), row.reason);
    ASSERT_TRUE(copy->isAssigned());
    EXPECT_EQ(std::string(copy->assignedSupporter()->userIdentity()), std::string(supporter->userIdentity()));
    EXPECT_EQ(copy->descriptionClientName(), "");
    EXPECT_EQ(copy->descriptionClientCompanyName(), "");
    EXPECT_EQ(std::string(copy->companyNameIdentity()), std::string("CompanyAccountName~") + cCompanyId);
    EXPECT_EQ(copy->assignedSession().empty(), !row.session);
    const SmartPtr<InquiryDescription> description =
        obtain<InquiryDescription>(customer, copy->descriptionIdentity(), false);
    ASSERT_TRUE(description);
    EXPECT_EQ(description->description(), "");
  }
}

TEST_F(InquiryFactoryTest, AFailedListLookupCreatesNothingAndLeavesTheCounter)
{
  Answer first;
  ASSERT_TRUE(request("", first));
  const std::string before = counter();
  const std::size_t inquiries = keysWith("Inquiry~").size();
  const std::size_t descriptions = keysWith("InquiryDescription~").size();
  const std::size_t chats = keysWith("ChatRecordOnServer~").size();
  Answer answer;
  EXPECT_FALSE(request("", answer, "9999999999"));
  EXPECT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.error, hx::hx_DoesNotExists);
  EXPECT_EQ(counter(), before);
  EXPECT_EQ(keysWith("Inquiry~").size(), inquiries);
  EXPECT_EQ(keysWith("InquiryDescription~").size(), descriptions);
  EXPECT_EQ(keysWith("ChatRecordOnServer~").size(), chats);
}

TEST_F(InquiryFactoryTest, ARestoreKeepsIdentityNumberAndCounterWithNewChatsAndTheArchivedValues)
{
  Answer created;
  const SmartPtr<Inquiry> inquiry = request("Alter Fall", created);
  ASSERT_TRUE(inquiry);
  SmartPtr<InquiryRdModelProjection> model;
  customer.facade->createInquiryRdModelProjection(
      inquiry, [&](const SmartPtr<InquiryRdModelProjection>& made) { model = made; },
      [](hx::ErrorID error) { ADD_FAILURE() << error; });
  main.drain();
  ASSERT_TRUE(model);
  keep(model);
  const SmartPtr<InquiryArchived> archived = InquiryArchived::createArchive(model, inquiry);
  const std::string identity = inquiry->getIdentity();
  const std::string oldChat = inquiry->chatIdentity();
  const std::string oldHistory = inquiry->historyIdentity();
  int destroyed = 0;
  customer.facade->destroyInquiry(inquiry, [&] { ++destroyed; }, [&](hx::ErrorID) { ++destroyed; });
  main.drain();
  ASSERT_EQ(destroyed, 1);
  ASSERT_FALSE(stored(identity));
  const std::string counterBefore = counter();

  Answer answer;
  InquiryFactory::create(customer.facade.get())
      ->createAndAddFromInquiryArchive(archived, list, answer.onObject(), answer.onError());
  main.drain();
  ASSERT_EQ(answer.calls, 1);
  ASSERT_FALSE(answer.failed) << answer.error;
  const SmartPtr<Inquiry> restored = keep(answer.as<Inquiry>());
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->getIdentity(), identity);
  EXPECT_EQ(counter(), counterBefore);
  const SmartPtr<Inquiry> copy = obtain<Inquiry>(owner, identity, false);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->id(), 1u);
  EXPECT_NE(copy->chatIdentity(), oldChat);
  EXPECT_NE(copy->historyIdentity(), oldHistory);
  EXPECT_TRUE(stored("ChatRecordOnServer~" + Identity(copy->chatIdentity()).name()));
  // The archived values written back over the restore's defaults.
  EXPECT_EQ(copy->descriptionTitle(), "Alter Fall");
  EXPECT_EQ(copy->reasonOfCreation(), ClientCreatedSupportCase);
  EXPECT_EQ(copy->descriptionClientName(), "Erika");
  EXPECT_EQ(std::string(copy->companyNameIdentity()), std::string("CompanyAccountName~") + cCompanyId);
  const SmartPtr<InquiryDescription> description = obtain<InquiryDescription>(owner, copy->descriptionIdentity(), false);
  ASSERT_TRUE(description);
  EXPECT_EQ(description->description(), "Der Drucker druckt nicht.");
  const auto treatments = list->inquiryTreatments();
  EXPECT_NE(std::find(treatments.begin(), treatments.end(), Identity(identity)), treatments.end());
}

TEST_F(InquiryFactoryTest, DestroyRemovesSixPartsAndReportsOnceWithoutASessionHxWrongNameAfterTheOthers)
{
  Answer created;
  owner.facade->createInquiryBySupporterWoSession(SmartPtr<Supporter>(supporter.get()), created.onObject(),
                                                 created.onError());
  main.drain();
  const SmartPtr<Inquiry> inquiry = keep(created.as<Inquiry>());
  ASSERT_TRUE(inquiry);
  std::vector<std::string> parts = {inquiry->getIdentity(), inquiry->descriptionIdentity()};
  for (const std::string& chat : {inquiry->chatIdentity(), inquiry->historyIdentity(), inquiry->notesIdentity()}) {
    parts.push_back("ChatRecordOnServer~" + Identity(chat).name());
    parts.push_back("CurrentPosting~" + Identity(chat).name());
  }
  for (const std::string& key : parts) ASSERT_TRUE(stored(key)) << key;
  int done = 0;
  int errors = 0;
  hx::ErrorID error = hx::NoError;
  bool othersGone = false;
  owner.facade->destroyInquiry(inquiry, [&] { ++done; }, [&](hx::ErrorID e) {
    ++errors;
    error = e;
    othersGone = std::none_of(parts.begin(), parts.end(), [&](const std::string& key) { return stored(key); });
  });
  main.drain();
  EXPECT_EQ(done, 0);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(error, hx::hx_WrongName);
  EXPECT_TRUE(othersGone);
  // The supporter let go of it first.
  EXPECT_FALSE(inquiry->isAssigned());
}

TEST_F(InquiryFactoryTest, DestroyOfAnInquiryWithItsSessionReportsDone)
{
  Answer created;
  owner.facade->createInquiryBySupporterWithSession(SmartPtr<Supporter>(supporter.get()),
                                                   application::testing::configuration(logs), created.onObject(),
                                                   created.onError());
  main.drain();
  const SmartPtr<Inquiry> inquiry = keep(created.as<Inquiry>());
  ASSERT_TRUE(inquiry);
  const std::string session = inquiry->assignedSession();
  ASSERT_TRUE(stored(session)) << session;
  int done = 0;
  Answer failed;
  owner.facade->destroyInquiry(inquiry, [&] { ++done; }, failed.onError());
  main.drain();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(failed.calls, 0) << failed.error;
  EXPECT_FALSE(stored(session));
  EXPECT_FALSE(stored(inquiry->getIdentity()));
}

TEST_F(InquiryFactoryTest, TheFacadeDestroyedDuringACreationGivesNoCallback)
{
  for (int steps : {0, 2, 6}) {
    SCOPED_TRACE(steps);
    auto lone = std::make_unique<CompoundProcess>(shared, "home-x");
    SmartPtr<LoggedOnUser> someone = lone->createUser<LoggedOnUser>("pc-x");
    Answer answer;
    SmartPtr<InquiryFactory> factory = InquiryFactory::create(lone->facade.get());
    factory->createByClient(CompanyAccountNameIdentity(cCompanyId), someone, "", "", "", "", "", answer.onObject(),
                            answer.onError());
    for (int i = 0; i < steps; ++i) main.runOne();
    ASSERT_TRUE(factory->isRunning());
    someone->onShutdownBegin();
    someone.reset();
    lone.reset();
    // The job let go of itself with the facade.
    EXPECT_FALSE(factory->isRunning());
    factory.reset();
    main.drain();
    EXPECT_EQ(answer.calls, 0);
  }
}

}  // namespace
