// The link of an inquiry to its session against the stand-in store and the
// session and factory doubles: starting and assigning, the expiring
// address after the owner's connection ends, erasing with the matching and
// with another identity, and finishing through the session's "close".
#include "LogCapture.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/SessionArchive.h"
#include "presentation/AsJsonString.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "support/InquiryWorld.h"
#include "support/StoreClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace application::testing {
namespace {

using dm::Inquiry;

class InquirySessionLink : public InquiryWorld {
protected:
  InquirySessionLink()
  {
    s = user<SupporterKind>(supporterSide);
    mine = keep(supporterSide.createInquiry(main, "i1"));
  }
  template <class T>
  SmartPtr<T> keep(const SmartPtr<T>& object)
  {
    if (object) made.push_back(SmartPtr<dm::DomainObject>(object.get()));
    return object;
  }
  // The supporter's inquiry with a started session.
  SmartPtr<SessionDouble> started(Inquiry& inquiry)
  {
    Report report;
    inquiry.startSession(dm::RemoteAccessConfigurationValue::createWithDefaults(), s, report.success(),
                         report.failure());
    main.drain();
    EXPECT_EQ(report.done, 1);
    if (supporterSide.factories.sessions.empty()) return SmartPtr<SessionDouble>();
    return keep(supporterSide.factories.sessions.back());
  }
  std::string field(const std::string& key, const std::string& name = "i1")
  {
    const auto fields = stored(name);
    const auto found = fields.find(key);
    return found == fields.end() ? "<absent>" : found->second;
  }
  std::size_t supporterCalls() const { return shared.callsOf("home-s").size(); }

  SmartPtr<SupporterKind> s;
  SmartPtr<Inquiry> mine;
};

TEST_F(InquirySessionLink, StartingAssignsTheCreatedSessionAndReportsAfterwards)
{
  ASSERT_TRUE(mine);
  const auto given = dm::RemoteAccessConfigurationValue::createWithDefaults();
  Report report;
  norvale::testing::LogCapture log;
  mine->startSession(given, s, report.success(), report.failure());
  EXPECT_TRUE(report.nothing());
  main.drain();
  EXPECT_EQ(report.done, 1);
  EXPECT_TRUE(report.errors.empty());
  ASSERT_EQ(supporterSide.factories.sessions.size(), 1u);
  const SmartPtr<SessionDouble> session = keep(supporterSide.factories.sessions.front());
  EXPECT_EQ(supporterSide.factories.jobs, std::vector<std::string>{"create Inquiry~i1"});
  ASSERT_EQ(supporterSide.factories.configurations.size(), 1u);
  EXPECT_EQ(supporterSide.factories.configurations.front().get(), given.get());
  EXPECT_TRUE(log.linesWith("without a configuration").empty());
  EXPECT_EQ(std::string(mine->assignedSession()), session->getAddr());
  EXPECT_EQ(field("AssignedRemoteAccess"), session->getAddr());
  EXPECT_EQ(field("cHasRemoteAccessOpen"), "[true]");
  EXPECT_TRUE(mine->isTaggedForHavingRemoteAccess());
  EXPECT_NE(field("lastmodified"), "<absent>");
  // The address goes under the store's log-off rule, the tag does not.
  std::vector<std::string> removedAtLogoff;
  for (const StoreCall& call : shared.callsOf("home-s"))
    if (call.key == "Inquiry~i1" && call.method == "kvs::combine_and_rm_after_logoff")
      removedAtLogoff.insert(removedAtLogoff.end(), call.names.begin(), call.names.end());
  EXPECT_NE(std::find(removedAtLogoff.begin(), removedAtLogoff.end(), "AssignedRemoteAccess"), removedAtLogoff.end());
  EXPECT_EQ(std::find(removedAtLogoff.begin(), removedAtLogoff.end(), "cHasRemoteAccessOpen"), removedAtLogoff.end());
}

TEST_F(InquirySessionLink, ANullConfigurationIsReplacedByTheDefaultsWithOneWarning)
{
  ASSERT_TRUE(mine);
  norvale::testing::LogCapture log;
  Report report;
  mine->startSession(Inquiry::ConfigurationPtr(), s, report.success(), report.failure());
  main.drain();
  EXPECT_EQ(report.done, 1);
  ASSERT_EQ(supporterSide.factories.configurations.size(), 1u);
  const auto handed = supporterSide.factories.configurations.front();
  ASSERT_TRUE(handed);
  const auto defaults = dm::RemoteAccessConfigurationValue::createWithDefaults();
  EXPECT_EQ(handed->closeSessionIfLastClientHasLeft(), defaults->closeSessionIfLastClientHasLeft());
  EXPECT_EQ(handed->ioDevicePolicy(), defaults->ioDevicePolicy());
  EXPECT_EQ(log.linesWith("without a configuration").size(), 1u);
}

TEST_F(InquirySessionLink, AFailedCreationReachesTheCallerAndWritesNothing)
{
  ASSERT_TRUE(mine);
  supporterSide.factories.createAnswer = hx::sl_ObjectWasRemoved;
  const std::size_t before = supporterCalls();
  Report report;
  mine->startSession(dm::RemoteAccessConfigurationValue::createWithDefaults(), s, report.success(),
                     report.failure());
  EXPECT_TRUE(report.nothing());
  main.drain();
  EXPECT_EQ(report.done, 0);
  EXPECT_EQ(report.errors, std::vector<hx::ErrorID>{hx::sl_ObjectWasRemoved});
  EXPECT_EQ(supporterCalls(), before);
  EXPECT_EQ(field("cHasRemoteAccessOpen"), "<absent>");
}

TEST_F(InquirySessionLink, AssigningTheAssignedSessionWritesNothing)
{
  ASSERT_TRUE(mine);
  const SmartPtr<SessionDouble> session = started(*mine);
  ASSERT_TRUE(session);
  clockAt(30);
  const std::size_t before = supporterCalls();
  mine->assignSession(SmartPtr<dm::Session>(session.get()));
  main.drain();
  EXPECT_EQ(supporterCalls(), before);
}

TEST_F(InquirySessionLink, TheAddressGoesWithTheOwnersConnectionWhileTagStays)
{
  ASSERT_TRUE(mine);
  ASSERT_TRUE(started(*mine));
  const SmartPtr<Inquiry> theirs = keep(customer.findInquiry(main, "i1"));
  ASSERT_TRUE(theirs);
  EXPECT_FALSE(theirs->assignedSession().empty());
  supporterSide.kvs->logOff();
  main.drain();
  EXPECT_TRUE(theirs->assignedSession().empty());
  EXPECT_TRUE(theirs->isTaggedForHavingRemoteAccess());
  EXPECT_EQ(field("AssignedRemoteAccess"), "<absent>");
  EXPECT_EQ(field("cHasRemoteAccessOpen"), "[true]");
  EXPECT_TRUE(theirs->sessionArchive());
}

TEST_F(InquirySessionLink, ErasingWithTheMatchingOrAnotherIdentity)
{
  struct Row {
    const char* name;
    dm::ReasonOfInquiryCreation reason;
    bool matching;
    bool linkGone;
    dm::ExplicitInquiryState after;
  };
  const Row rows[] = {
      {"a support case, its session", dm::ClientCreatedSupportCase, true, true, dm::InquiryOpen},
      {"a support case, another session", dm::SupporterCreatedSupportCase, false, false, dm::InquiryOpen},
      {"a plain session, its session", dm::EmptySessionForRemoteAccess_Or_Presentation, true, true,
       dm::InquiryErased},
      {"a plain session, another session", dm::SessionForRemoteHostAccess, false, false, dm::InquiryErased},
      {"an unknown reason, another session", dm::Unknown_Reason, false, false, dm::InquiryErased},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string name = "e" + std::to_string(++n);
    const SmartPtr<Inquiry> i = keep(supporterSide.createInquiry(main, name));
    ASSERT_TRUE(i);
    i->changeReasonOfCreation(row.reason);
    const SmartPtr<SessionDouble> session = started(*i);
    ASSERT_TRUE(session);
    clockAt(100.0 * n);
    const dm::SessionIdentity erased(row.matching ? session->getAddr() : std::string("Elsewhere/Session~x"));
    supporterSide.factories.jobs.clear();
    Report report;
    i->eraseSession(hx::sl_TimeOut, erased, report.success(), report.failure());
    main.drain();
    EXPECT_EQ(report.done, 1);
    EXPECT_TRUE(report.errors.empty());
    EXPECT_EQ(supporterSide.factories.jobs, std::vector<std::string>{"destroySession " + std::string(erased)});
    EXPECT_EQ(i->explicitState(), row.after);
    EXPECT_EQ(field("AssignedRemoteAccess", name) == "<absent>", row.linkGone);
    EXPECT_EQ(field("cHasRemoteAccessOpen", name) == "<absent>", row.linkGone);
    EXPECT_EQ(field("SessionArchive", name) == "<absent>", row.linkGone);
    EXPECT_EQ(field("cEndTimeOfLastAssignedSession", name) != "<absent>", row.linkGone);
    if (row.linkGone) {
      // The time of the erase, not the current one.
      const dm::DateTime erasedAt = i->lastAssignedSessionTime();
      clockAt(100.0 * n + 50);
      EXPECT_EQ(i->lastAssignedSessionTime(), erasedAt);
      EXPECT_NE(dm::DateTime(supporterSide.rpc->serverTime), erasedAt);
    }
  }
}

TEST_F(InquirySessionLink, ADestroyFailureReachesTheCallerAndTheKeysStayErased)
{
  ASSERT_TRUE(mine);
  const SmartPtr<SessionDouble> session = started(*mine);
  ASSERT_TRUE(session);
  supporterSide.factories.destroyAnswer = hx::sl_ObjectWasRemoved;
  Report report;
  mine->eraseSession(hx::NoError, dm::SessionIdentity(session->getAddr()), report.success(), report.failure());
  main.drain();
  EXPECT_EQ(report.errors, std::vector<hx::ErrorID>{hx::sl_ObjectWasRemoved});
  EXPECT_EQ(field("AssignedRemoteAccess"), "<absent>");
  EXPECT_EQ(field("cHasRemoteAccessOpen"), "<absent>");
}

TEST_F(InquirySessionLink, FinishingClosesTheSessionWhichErasesItselfFirst)
{
  struct Row {
    const char* name;
    dm::ReasonOfInquiryCreation reason;
    dm::ExplicitInquiryState after;
  };
  const Row rows[] = {
      {"a support case stays open", dm::SupporterCreatedSupportCaseFromSession, dm::InquiryOpen},
      {"a plain session ends erased", dm::EmptySessionForRemoteAccess_Or_Presentation, dm::InquiryErased},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string name = "f" + std::to_string(++n);
    const SmartPtr<Inquiry> i = keep(supporterSide.createInquiry(main, name));
    ASSERT_TRUE(i);
    i->changeReasonOfCreation(row.reason);
    const SmartPtr<SessionDouble> session = started(*i);
    ASSERT_TRUE(session);
    supporterSide.factories.jobs.clear();
    bool linkGoneAtSuccess = false;
    Report report;
    i->finishSession(
        [&] {
          ++report.done;
          linkGoneAtSuccess = i->assignedSession().empty() && !i->isTaggedForHavingRemoteAccess();
        },
        report.failure());
    EXPECT_TRUE(report.nothing());
    main.drain();
    EXPECT_EQ(report.done, 1);
    EXPECT_TRUE(report.errors.empty());
    EXPECT_TRUE(linkGoneAtSuccess);
    EXPECT_EQ(session->closes.size(), 1u);
    EXPECT_FALSE(session->isOpen());
    EXPECT_EQ(supporterSide.factories.jobs, std::vector<std::string>{"destroySession " + session->getAddr()});
    EXPECT_EQ(i->explicitState(), row.after);
  }
}

TEST_F(InquirySessionLink, FinishingWithoutASessionWritesTheEndAndReportsTheMissingName)
{
  ASSERT_TRUE(mine);
  mine->changeReasonOfCreation(dm::ClientCreatedSupportCase);
  // A session that was lost: the tag and the end are what remains.
  mine->setPersistantKey("cHasRemoteAccessOpen", "[true]");
  main.drain();
  clockAt(12);
  Report report;
  mine->finishSession(report.success(), report.failure());
  main.drain();
  EXPECT_EQ(report.done, 0);
  EXPECT_EQ(report.errors, std::vector<hx::ErrorID>{hx::hx_WrongName});
  EXPECT_EQ(field("cHasRemoteAccessOpen"), "<absent>");
  EXPECT_EQ(mine->lastAssignedSessionTime(), dm::DateTime(supporterSide.rpc->serverTime));
  EXPECT_NE(field("cEndTimeOfLastAssignedSession"), "<absent>");
  EXPECT_TRUE(mine->isOpen());
}

TEST_F(InquirySessionLink, ASessionThatIsNoLongerOpenLeavesTheLink)
{
  ASSERT_TRUE(mine);
  const SmartPtr<SessionDouble> session = started(*mine);
  ASSERT_TRUE(session);
  session->open = false;
  Report report;
  mine->finishSession(report.success(), report.failure());
  main.drain();
  EXPECT_EQ(report.errors, std::vector<hx::ErrorID>{hx::sl_WrongState});
  EXPECT_EQ(field("AssignedRemoteAccess"), session->getAddr());
  EXPECT_EQ(field("cHasRemoteAccessOpen"), "[true]");
  EXPECT_EQ(field("cEndTimeOfLastAssignedSession"), "<absent>");
}

TEST_F(InquirySessionLink, FinishingFromTheCustomersProgramReachesTheOwnersClose)
{
  ASSERT_TRUE(mine);
  const SmartPtr<SessionDouble> session = started(*mine);
  ASSERT_TRUE(session);
  const SmartPtr<Inquiry> theirs = keep(customer.findInquiry(main, "i1"));
  ASSERT_TRUE(theirs);
  Report report;
  theirs->finishSession(report.success(), report.failure());
  main.drain();
  // The customer's copy of the session calls the owner through the server.
  std::vector<FakeRpcService::ClientCall> closes;
  for (const auto& call : customer.rpc->calls)
    if (call.addr.size() > 7 && call.addr.compare(call.addr.size() - 7, 7, "::close") == 0) closes.push_back(call);
  ASSERT_EQ(closes.size(), 1u);
  const FakeRpcService::ClientCall call = closes.front();
  EXPECT_NE(call.addr.find(session->getIdentity()), std::string::npos) << call.addr;
  EXPECT_TRUE(session->closes.empty());
  supporterSide.rpc->rcv()->invoke(session->getIdentity() + "::close", "home-c", call.params, call.onResult,
                                   call.onError);
  main.drain();
  EXPECT_EQ(session->closes, std::vector<std::string>{"home-c"});
  EXPECT_EQ(report.done, 1);
  EXPECT_TRUE(report.errors.empty());
  EXPECT_TRUE(theirs->assignedSession().empty());
  EXPECT_FALSE(theirs->isTaggedForHavingRemoteAccess());
}

TEST_F(InquirySessionLink, StartingAgainTakesEverythingFromTheArchive)
{
  ASSERT_TRUE(mine);
  // The first session's configuration asks the guest; the archive's copy
  // of it does not.
  const auto first = dm::RemoteAccessConfigurationValue::createWithDefaults()->copy();
  first->setAskForSupportPermissionByGuest(true);
  Report report;
  mine->startSession(first, s, report.success(), report.failure());
  main.drain();
  ASSERT_EQ(report.done, 1);
  ASSERT_EQ(supporterSide.factories.sessions.size(), 1u);
  const SmartPtr<SessionDouble> lost = keep(supporterSide.factories.sessions.front());
  const auto archive = mine->sessionArchive();
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->sessionNameIdentity(), "SessionName~n1");
  EXPECT_EQ(field("SessionArchive"), sl::asJsonString(*archive));

  // The owner's connection ended: address gone, tag and archive kept.
  supporterSide.kvs->logOff();
  main.drain();
  ASSERT_TRUE(mine->sessionArchive());

  const auto given = dm::RemoteAccessConfigurationValue::createWithDefaults()->copy();
  given->setAskForSupportPermissionByGuest(true);
  supporterSide.factories.jobs.clear();
  mine->startSession(given, s, report.success(), report.failure());
  main.drain();
  EXPECT_EQ(report.done, 2);
  EXPECT_EQ(supporterSide.factories.jobs,
            std::vector<std::string>{"createWithName Inquiry~i1 SessionName~n1 L1 Chat~c1 " +
                                     lost->created.toISO8601_w_MS()});
  ASSERT_EQ(supporterSide.factories.configurations.size(), 2u);
  const auto handed = supporterSide.factories.configurations.back();
  ASSERT_TRUE(handed);
  EXPECT_NE(handed.get(), given.get());
  EXPECT_FALSE(handed->askForSupportPermissionByGuest());
  EXPECT_TRUE(first->askForSupportPermissionByGuest()) << "the session's own value stays as it is";
  ASSERT_EQ(supporterSide.factories.sessions.size(), 2u);
  EXPECT_EQ(std::string(mine->assignedSession()), supporterSide.factories.sessions.back()->getAddr());
  keep(supporterSide.factories.sessions.back());
}

TEST_F(InquirySessionLink, AnUnreadableArchiveStartsANewSessionWithTheDefaultsIfNeeded)
{
  ASSERT_TRUE(mine);
  mine->setPersistantKey("cHasRemoteAccessOpen", "[true]");
  mine->setPersistantKey("SessionArchive", "[[\"1.2\",17]]");
  main.drain();
  ASSERT_FALSE(mine->sessionArchive());
  norvale::testing::LogCapture log;
  Report report;
  // As the archiving pass calls it: without a configuration.
  mine->startSession(Inquiry::ConfigurationPtr(), s, report.success(), report.failure());
  main.drain();
  EXPECT_EQ(report.done, 1);
  EXPECT_EQ(supporterSide.factories.jobs, std::vector<std::string>{"create Inquiry~i1"});
  ASSERT_EQ(supporterSide.factories.configurations.size(), 1u);
  EXPECT_TRUE(supporterSide.factories.configurations.front());
  EXPECT_EQ(log.linesWith("without a configuration").size(), 1u);
  // The new session's archive replaces the unreadable one.
  EXPECT_TRUE(mine->sessionArchive());
}

}  // namespace
}  // namespace application::testing
