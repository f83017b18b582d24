// Users attending and leaving an inquiry: the participant keys, the client
// cache, the computer's inquiry list and the posted reports. The cases that
// reach the computer's list run twice: with the facade's list double, and
// with the real look-ups (the computer record on the server, its list
// opened there and written to the store).
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "presentation/AsJsonString.h"
#include "support/InquiryWorld.h"

#include <gtest/gtest.h>

namespace application::testing {
namespace {

using dm::ClientInInquiryDescription;
using dm::Inquiry;

// A computer list found through the real look-ups: records what enters and
// leaves it, and writes it as the real list does.
class PassingComputerInquiries : public RecordingComputerInquiries {
public:
  int addInquiryPersistant(const SmartPtr<dm::Inquiry>& inquiry) override
  {
    RecordingComputerInquiries::addInquiryPersistant(inquiry);
    return InquiriesImpl::addInquiryPersistant(inquiry);
  }
  void eraseFromList(const dm::InquiryIdentity& inquiry) override
  {
    RecordingComputerInquiries::eraseFromList(inquiry);
    InquiriesImpl::eraseFromList(inquiry);
  }
};

enum class ListWay { Double, Lookups };

class AttendanceWorld : public InquiryWorld {
protected:
  explicit AttendanceWorld(ListWay way = ListWay::Double) : way(way)
  {
    if (way == ListWay::Lookups) {
      for (InquiryProcess* process : {&customer, &supporterSide}) {
        process->facade->setComputerInquiriesFinder(service::DO_Repository::ComputerInquiriesFinder());
        process->facade->serverDO_Repo()->creator().registerType<PassingComputerInquiries>();
      }
      const SmartPtr<dm::Computer> pc = customer.obtain<dm::Computer>(main, "Computer~pc1", true);
      EXPECT_TRUE(pc);
      if (pc) made.push_back(SmartPtr<dm::DomainObject>(pc.get()));
    }
    anna = user<LoggedOnUserKind>(customer);
    mine = customer.createInquiry(main, "i1");
    made.push_back(SmartPtr<dm::DomainObject>(mine.get()));
  }
  SmartPtr<dm::User> annaUser() const { return SmartPtr<dm::User>(anna.get()); }
  std::vector<std::string> keysLike(const std::string& prefix)
  {
    std::vector<std::string> keys;
    for (const auto& [key, value] : stored("i1"))
      if (key.rfind(prefix, 0) == 0) keys.push_back(key);
    return keys;
  }
  std::size_t callsCarrying(const std::string& field)
  {
    std::size_t n = 0;
    for (const StoreCall& call : shared.callsOf("home-c"))
      if (call.key == "Inquiry~i1" && call.fields.count(field)) ++n;
    return n;
  }
  // What entered and left the list of the computer in that process.
  std::vector<std::string> listCalls(InquiryProcess& process, const std::string& computer = "Computer~pc1")
  {
    if (way == ListWay::Double) return process.listOf(computer)->calls;
    const auto list = opened(process, computer);
    return list ? list->calls : std::vector<std::string>();
  }
  // The computers whose list the process looked up.
  std::vector<std::string> lookups(InquiryProcess& process)
  {
    if (way == ListWay::Double) return process.lookups;
    return opened(process, "Computer~pc1") ? std::vector<std::string>{"Computer~pc1"} : std::vector<std::string>();
  }
  // The computer list's entries in the store; none with the double.
  std::map<std::string, std::string> storedEntries()
  {
    std::map<std::string, std::string> entries;
    for (const auto& [key, value] : shared.store().get("Inquiries~pc1").fields)
      if (key.rfind("Inquiry~", 0) == 0) entries[key] = value;
    return entries;
  }
  std::map<std::string, std::string> expectedEntries(std::initializer_list<std::string> inquiries) const
  {
    std::map<std::string, std::string> entries;
    if (way == ListWay::Lookups)
      for (const std::string& inquiry : inquiries) entries[inquiry] = inquiry;
    return entries;
  }
  SmartPtr<PassingComputerInquiries> opened(InquiryProcess& process, const std::string& computer)
  {
    const std::string list = "Inquiries~" + dm::Identity(computer).name();
    return SmartPtr<PassingComputerInquiries>(dynamic_cast<PassingComputerInquiries*>(
        process.facade->serverDO_Repo()->findWithinCache(dm::Identity(list)).get()));
  }
  // Attends and runs the queue; the report must not come inside the call.
  Report attendNow(const SmartPtr<dm::User>& who, Inquiry& inquiry)
  {
    Report report;
    inquiry.attendVeryFirstTime(who, report.success(), report.failure());
    EXPECT_TRUE(report.nothing());
    main.drain();
    return report;
  }

  const ListWay way;
  SmartPtr<LoggedOnUserKind> anna;
  SmartPtr<Inquiry> mine;
};

class InquiryAttendance : public AttendanceWorld {};

class InquiryAttendanceList : public AttendanceWorld, public ::testing::WithParamInterface<ListWay> {
protected:
  InquiryAttendanceList() : AttendanceWorld(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(Lists, InquiryAttendanceList, ::testing::Values(ListWay::Double, ListWay::Lookups),
                         [](const ::testing::TestParamInfo<ListWay>& info) {
                           return std::string(info.param == ListWay::Double ? "ListDouble" : "RealLookups");
                         });

TEST_P(InquiryAttendanceList, AFirstAttendanceWritesBothKeysUnderANewUuidAndEntersTheComputersList)
{
  const Report report = attendNow(annaUser(), *mine);
  EXPECT_EQ(report.done, 1);
  EXPECT_TRUE(report.errors.empty());
  const auto description = mine->find(annaUser());
  ASSERT_TRUE(description);
  const std::string uuid = description->uuid();
  EXPECT_EQ(keysLike("ClientInInquiryDescription~"), std::vector<std::string>{"ClientInInquiryDescription~" + uuid});
  EXPECT_EQ(keysLike("UserIdentity~"), std::vector<std::string>{"UserIdentity~" + uuid});
  EXPECT_EQ(stored("i1").at("UserIdentity~" + uuid), anna->getAddr());
  EXPECT_EQ(stored("i1").at("ClientInInquiryDescription~" + uuid), sl::asJsonString(description));
  EXPECT_EQ(mine->lifecycles().at("UserIdentity~" + uuid), dm::ServerDO::EXPIRING_KEY);
  EXPECT_EQ(description->joinReason(), dm::JoinByClientVeryFirstTime);
  EXPECT_EQ(description->leaveReason(), dm::UnknownLeaveReason);
  EXPECT_EQ(description->initialJoinDateTime(), dm::DateTime(customer.rpc->serverTime));
  EXPECT_TRUE(description->isAvailable());
  EXPECT_TRUE(mine->isClientOfInquiry(annaUser()));
  EXPECT_TRUE(mine->isClientOfInquiry(anna->userIdentity()));
  EXPECT_EQ(mine->assignedClient(), anna->userIdentity());
  EXPECT_EQ(lookups(customer), std::vector<std::string>{"Computer~pc1"});
  EXPECT_EQ(listCalls(customer), std::vector<std::string>{"add Inquiry~i1"});
  EXPECT_EQ(storedEntries(), expectedEntries({"Inquiry~i1"}));
  EXPECT_FALSE(mine->lastModified().empty());
}

TEST_P(InquiryAttendanceList, LeavingWritesOnlyTheDescriptionAndAttendingAgainReusesIt)
{
  attendNow(annaUser(), *mine);
  const std::string uuid = mine->find(annaUser())->uuid();
  const std::size_t identityWrites = callsCarrying("UserIdentity~" + uuid);
  const std::size_t stamps = callsCarrying("lastmodified");
  clockAt(30);

  Report left;
  mine->leaveByClientItself(annaUser(), left.success(), left.failure());
  EXPECT_TRUE(left.nothing());
  main.drain();
  EXPECT_EQ(left.done, 1);
  EXPECT_EQ(callsCarrying("UserIdentity~" + uuid), identityWrites);
  EXPECT_EQ(callsCarrying("lastmodified"), stamps);
  EXPECT_EQ(listCalls(customer), (std::vector<std::string>{"add Inquiry~i1", "erase Inquiry~i1"}));
  EXPECT_TRUE(storedEntries().empty());
  EXPECT_FALSE(mine->isClientOfInquiry(annaUser()));
  const auto description = mine->find(annaUser());
  ASSERT_TRUE(description);
  EXPECT_EQ(description->leaveReason(), dm::LeavedByUser);
  EXPECT_TRUE(mine->isAvailable(description));
  EXPECT_TRUE(mine->clientsWithinInquiry().empty());

  clockAt(60);
  EXPECT_EQ(attendNow(annaUser(), *mine).done, 1);
  const auto again = mine->find(annaUser());
  EXPECT_EQ(std::string(again->uuid()), uuid);
  EXPECT_EQ(again->leaveReason(), dm::UnknownLeaveReason);
  EXPECT_EQ(again->joinReason(), dm::JoinByClientVeryFirstTime);
  EXPECT_EQ(again->initialJoinDateTime(), dm::DateTime(customer.rpc->serverTime));
  EXPECT_EQ(mine->getClients().size(), 1u);
  EXPECT_EQ(storedEntries(), expectedEntries({"Inquiry~i1"}));
}

TEST_P(InquiryAttendanceList, ASupportersAttendanceTouchesNoListAndIsReportedPosted)
{
  const auto s = user<SupporterKind>(supporterSide);
  const auto theirs = supporterSide.findInquiry(main, "i1");
  ASSERT_TRUE(theirs);
  made.push_back(SmartPtr<dm::DomainObject>(theirs.get()));
  const Report report = attendNow(SmartPtr<dm::User>(s.get()), *theirs);
  EXPECT_EQ(report.done, 1);
  EXPECT_TRUE(lookups(supporterSide).empty());
  EXPECT_EQ(keysLike("UserIdentity~").size(), 1u);
  EXPECT_EQ(keysLike("ClientInInquiryDescription~").size(), 1u);
  // The customer's copy sees the supporter as an available participant.
  ASSERT_EQ(mine->getClients().size(), 1u);
  EXPECT_TRUE(mine->getClients().front()->isSupporter());
  EXPECT_TRUE(mine->getClients().front()->isAvailable());
  Report left;
  theirs->leaveByClientItself(SmartPtr<dm::User>(s.get()), left.success(), left.failure());
  main.drain();
  EXPECT_EQ(left.done, 1);
  EXPECT_TRUE(lookups(supporterSide).empty());
}

TEST_P(InquiryAttendanceList, RenewingAndPausingKeepTheJoinTime)
{
  Report missing;
  mine->renewAttendance(annaUser(), missing.success(), missing.failure());
  mine->pauseAttendance(annaUser(), dm::LeavedDueToLostConnection, missing.success(), missing.failure());
  EXPECT_TRUE(missing.nothing());
  main.drain();
  EXPECT_EQ(missing.errors, (std::vector<hx::ErrorID>{hx::hx_DoesNotExists, hx::hx_DoesNotExists}));
  EXPECT_TRUE(keysLike("ClientInInquiryDescription~").empty());

  attendNow(annaUser(), *mine);
  const dm::DateTime joined = mine->find(annaUser())->initialJoinDateTime();
  clockAt(100);
  Report paused;
  mine->pauseAttendance(annaUser(), dm::LeavedDueToLostConnection, paused.success(), paused.failure());
  main.drain();
  EXPECT_EQ(paused.done, 1);
  EXPECT_EQ(mine->find(annaUser())->leaveReason(), dm::LeavedDueToLostConnection);
  EXPECT_FALSE(mine->isClientOfInquiry(annaUser()));
  // A paused client's computer keeps the inquiry.
  EXPECT_EQ(listCalls(customer), (std::vector<std::string>{"add Inquiry~i1", "add Inquiry~i1"}));
  EXPECT_EQ(storedEntries(), expectedEntries({"Inquiry~i1"}));

  Report renewed;
  mine->renewAttendance(annaUser(), renewed.success(), renewed.failure());
  main.drain();
  EXPECT_EQ(renewed.done, 1);
  const auto description = mine->find(annaUser());
  EXPECT_EQ(description->joinReason(), dm::JoinByClientAgain);
  EXPECT_EQ(description->leaveReason(), dm::UnknownLeaveReason);
  EXPECT_EQ(description->initialJoinDateTime(), joined);
}

TEST_F(InquiryAttendance, AnEmptyUserIdentityErasesTheIdentityKey)
{
  attendNow(annaUser(), *mine);
  const auto description = mine->find(annaUser());
  const std::string uuid = description->uuid();
  description->userIdentity(dm::UserIdentity(""));
  Report report;
  mine->attend(description, report.success(), report.failure());
  main.drain();
  EXPECT_EQ(report.done, 1);
  EXPECT_TRUE(keysLike("UserIdentity~").empty());
  EXPECT_FALSE(mine->find(dm::UserIdentity(anna->getAddr())));
  ASSERT_EQ(mine->getClients().size(), 1u);
  EXPECT_FALSE(mine->getClients().front()->isAvailable());
  mine->eraseUserIdentity(description);
  EXPECT_FALSE(mine->has("UserIdentity~" + uuid));
}

TEST_F(InquiryAttendance, ADescriptionWithoutItsIdentityKeyIsNotAvailable)
{
  const auto other = ClientInInquiryDescription::createByUser(annaUser());
  mine->setPersistantKey("ClientInInquiryDescription~" + std::string(other->uuid()), sl::asJsonString(other));
  ASSERT_EQ(mine->getClients().size(), 1u);
  EXPECT_FALSE(mine->getClients().front()->isAvailable());
  EXPECT_FALSE(mine->isAvailable(other));
  EXPECT_TRUE(mine->assignedClient().empty());
}

TEST_F(InquiryAttendance, TheConsoleLeaveGoesByTheExactIdentityText)
{
  attendNow(annaUser(), *mine);
  const auto description = mine->find(annaUser());
  // The entry names an older address of the same user.
  description->userIdentity(dm::UserIdentity("E/old~LoggedOnUser~x"));
  mine->updateUserDescription(description);
  main.drain();
  const std::size_t writes = shared.callsOf("home-c").size();
  Report report;
  mine->hasToLeaveBecauseOfConsole(annaUser(), report.success(), report.failure());
  main.drain();
  EXPECT_EQ(report.errors, std::vector<hx::ErrorID>{hx::hx_DoesNotExists});
  EXPECT_EQ(shared.callsOf("home-c").size(), writes);

  // At the present address the user leaves.
  Report renewed;
  mine->renewAttendance(annaUser(), renewed.success(), renewed.failure());
  main.drain();
  Report left;
  mine->hasToLeaveBecauseOfConsole(annaUser(), left.success(), left.failure());
  main.drain();
  EXPECT_EQ(left.done, 1);
  EXPECT_EQ(mine->find(annaUser())->leaveReason(), dm::SomebodyLoggedInLocally);
}

TEST_F(InquiryAttendance, OfTwoDescriptionsOfOneUserTheFirstKeyIsFound)
{
  const auto a = ClientInInquiryDescription::createByUser(annaUser());
  const auto b = ClientInInquiryDescription::createByUser(annaUser());
  const bool aFirst = std::string(a->uuid()) < std::string(b->uuid());
  mine->updateUserDescription(a);
  mine->updateUserDescription(b);
  EXPECT_EQ(std::string(mine->find(annaUser())->uuid()), std::string(aFirst ? a->uuid() : b->uuid()));
  EXPECT_EQ(mine->getClients().identities().size(), 2u);
}

TEST_F(InquiryAttendance, RepositoryErrorsPassUnchangedAndTheWrittenKeysStay)
{
  for (const hx::ErrorID error : {hx::sl_ObjectIsFinishing, hx::hx_WrongParameter, hx::sl_TimeOut}) {
    SCOPED_TRACE(hx::toString(error));
    customer.listError = error;
    const Report report = attendNow(annaUser(), *mine);
    EXPECT_EQ(report.done, 0);
    EXPECT_EQ(report.errors, std::vector<hx::ErrorID>{error});
    EXPECT_EQ(keysLike("UserIdentity~").size(), 1u);
    EXPECT_EQ(keysLike("ClientInInquiryDescription~").size(), 1u);
    EXPECT_TRUE(listCalls(customer).empty());
    Report left;
    mine->leaveByClientItself(annaUser(), left.success(), left.failure());
    main.drain();
    EXPECT_EQ(left.errors, std::vector<hx::ErrorID>{error});
    EXPECT_EQ(mine->find(annaUser())->leaveReason(), dm::LeavedByUser);
  }
}

TEST_P(InquiryAttendanceList, AnInquiryGoneBeforeTheListArrivesReportsNothing)
{
  Report report;
  mine->attendVeryFirstTime(annaUser(), report.success(), report.failure());
  mine->onShutdownBegin();
  main.drain();
  EXPECT_TRUE(report.nothing());
  EXPECT_TRUE(listCalls(customer).empty());
}

TEST_P(InquiryAttendanceList, WithoutCallbacksTheAttendanceStillWritesAndLinks)
{
  mine->attendVeryFirstTime(annaUser(), Inquiry::Done(), Inquiry::Failure());
  main.drain();
  EXPECT_EQ(keysLike("UserIdentity~").size(), 1u);
  EXPECT_EQ(listCalls(customer), std::vector<std::string>{"add Inquiry~i1"});
  Report none;
  mine->kickedBySupporter(Inquiry::DescriptionPtr(), none.success(), none.failure());
  mine->leaveByClientItself(SmartPtr<dm::User>(), Inquiry::Done(), Inquiry::Failure());
  main.drain();
  EXPECT_EQ(none.errors, std::vector<hx::ErrorID>{hx::hx_DoesNotExists});
  Report kicked;
  mine->kickedBySupporter(mine->find(annaUser()), kicked.success(), kicked.failure());
  main.drain();
  EXPECT_EQ(kicked.done, 1);
  EXPECT_EQ(mine->find(annaUser())->leaveReason(), dm::KickedBySupporter);
}

TEST_F(InquiryAttendance, AvailabilityFollowsTheCustomersConnection)
{
  attendNow(annaUser(), *mine);
  const auto theirs = supporterSide.findInquiry(main, "i1");
  ASSERT_TRUE(theirs);
  made.push_back(SmartPtr<dm::DomainObject>(theirs.get()));
  ASSERT_EQ(theirs->getClients().size(), 1u);
  EXPECT_TRUE(theirs->getClients().front()->isAvailable());
  EXPECT_EQ(theirs->assignedClient(), anna->userIdentity());
  customer.kvs->logOff();
  main.drain();
  ASSERT_EQ(theirs->getClients().size(), 1u);
  EXPECT_FALSE(theirs->getClients().front()->isAvailable());
  EXPECT_TRUE(theirs->isClientOfInquiry(anna->userIdentity()));
  EXPECT_TRUE(theirs->assignedClient().empty());
}

TEST_F(InquiryAttendance, ThePasswordIsPlainTextAndDoesNotStamp)
{
  EXPECT_EQ(mine->password(), "");
  mine->password("geheim");
  main.drain();
  EXPECT_EQ(mine->password(), "geheim");
  EXPECT_EQ(stored("i1").at("cPswd"), "geheim");
  EXPECT_TRUE(mine->lastModified().empty());
  std::string text;
  Inquiry::notifySuccess([&text](const std::string& t) { text = t; });
  EXPECT_EQ(text, "[]");
  hx::ErrorID error = hx::NoError;
  Inquiry::notifyFailure([&error](hx::ErrorID e) { error = e; }, hx::sl_WrongState);
  EXPECT_EQ(error, hx::sl_WrongState);
}

// The client's join through the real read-model factory: the inquiry and
// its three chats are found on the store, the live read model is made and
// kept, and the attendance reaches the inquiry the model holds.
TEST_F(InquiryAttendance, AClientJoinsThroughTheRealReadModelFactory)
{
  service::LocalDO_Repository& local = *customer.facade->localRepo();
  local.creator().registerType<dm::InquiryRdModelProjectionActive>();
  local.creator().registerType<dm::LogEventToChatService>();
  linkNewChats(customer, *mine);
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::string> results;
  std::vector<hx::ErrorID> errors;
  anna->joinInquiry_w_AgbsAccepted(
      dm::InquiryIdentity("Inquiry~i1"), [&results](const std::string& text) { results.push_back(text); },
      [&errors](hx::ErrorID error) { errors.push_back(error); });
  main.drain();
  EXPECT_EQ(results.size(), 1u);
  EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
  EXPECT_TRUE(mine->isClientOfInquiry(annaUser()));
  const auto model = dm::checkedCast<dm::InquiryRdModelProjectionActive>(local.find("InquiryRdModelProjection~i1"));
  ASSERT_TRUE(model);
  EXPECT_EQ(model->inquiry(), mine);
  EXPECT_EQ(model->assignedChatIdentity(), mine->chatIdentity());
  EXPECT_EQ(model->supportNotesIdentity(), mine->notesIdentity());
  EXPECT_EQ(model->assignedClientIdentity(), anna->userIdentity());
  made.push_back(SmartPtr<dm::DomainObject>(model.get()));
}

// The users' own joins and leaves, which reach the inquiry through the
// read model (a client) or a lookup (a supporter), on the real inquiry.
TEST_P(InquiryAttendanceList, TheUsersJoinAndLeaveTheRealInquiry)
{
  customer.facade->setInquiryRdModelProjectionMaker(
      [this](const dm::InquiryIdentity& identity, const service::DO_Repository::RdModelSuccess& success,
             const service::DO_Repository::Failure&) {
        SmartPtr<FakeRdModel> model(new FakeRdModel());
        model->id = identity;
        model->live = mine;
        success(SmartPtr<dm::InquiryRdModelProjection>(model.get()));
      });
  std::vector<std::string> results;
  std::vector<hx::ErrorID> errors;
  const dm::User::Result onResult = [&results](const std::string& text) { results.push_back(text); };
  const dm::User::Failure onError = [&errors](hx::ErrorID error) { errors.push_back(error); };
  anna->joinInquiry_w_AgbsAccepted(dm::InquiryIdentity("Inquiry~i1"), onResult, onError);
  main.drain();
  EXPECT_EQ(results.size(), 1u);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(mine->isClientOfInquiry(annaUser()));
  EXPECT_EQ(listCalls(customer), std::vector<std::string>{"add Inquiry~i1"});
  anna->leaveInquiry(dm::InquiryIdentity("Inquiry~i1"), onResult, onError);
  main.drain();
  EXPECT_EQ(results.size(), 2u);
  EXPECT_FALSE(mine->isClientOfInquiry(annaUser()));
  EXPECT_EQ(listCalls(customer), (std::vector<std::string>{"add Inquiry~i1", "erase Inquiry~i1"}));

  const auto s = user<SupporterKind>(supporterSide);
  s->joinInquiry("caller", dm::InquiryIdentity("Inquiry~i1"), onResult, onError);
  main.drain();
  EXPECT_EQ(results.size(), 3u);
  EXPECT_TRUE(errors.empty());
  ASSERT_TRUE(mine->find(s->userIdentity()));
  EXPECT_TRUE(mine->find(s->userIdentity())->isSupporter());
  EXPECT_TRUE(mine->isClientOfInquiry(s->userIdentity()));
  s->leaveInquiry(dm::InquiryIdentity("Inquiry~i1"), onResult, onError);
  main.drain();
  EXPECT_EQ(results.size(), 4u);
  EXPECT_FALSE(mine->isClientOfInquiry(s->userIdentity()));
  EXPECT_TRUE(lookups(supporterSide).empty());
  // A user who takes no part cannot leave.
  const auto bert = user<LoggedOnUserKind>(customer, "pc2");
  bert->leaveInquiry(dm::InquiryIdentity("Inquiry~i1"), onResult, onError);
  main.drain();
  EXPECT_EQ(errors, std::vector<hx::ErrorID>{hx::hx_DoesNotExists});
}

}  // namespace
}  // namespace application::testing
